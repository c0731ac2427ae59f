import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A metal button that opens the connect sheet of its kind in a popover below
// itself; `open` follows the popover.
Item {
    id: control

    property string kind: "mobile"
    property real size: 30
    property bool open: false

    implicitWidth: size
    implicitHeight: size

    MetalIconButton {
        objectName: "connectButton"
        anchors.fill: parent
        icon: popover.model.symbol
        size: control.size
        tint: Surface.colours.accent
        active: false
        help: popover.model.helpText
        action: () => control.open = !control.open
    }

    onOpenChanged: open ? popover.open() : popover.close()

    ConnectSheet {
        id: popover
        objectName: "popover"
        kind: control.kind
        parent: control
        anchors.centerIn: undefined
        x: (control.width - width) / 2
        y: control.height + 6
        dismissAction: () => control.open = false
        onClosed: control.open = false
    }
}
