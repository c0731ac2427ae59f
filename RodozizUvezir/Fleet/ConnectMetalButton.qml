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

    ConnectSheetModel {
        id: texts
        kind: control.kind
    }

    MetalIconButton {
        objectName: "connectButton"
        anchors.fill: parent
        icon: texts.symbol
        size: control.size
        tint: Surface.colours.accent
        active: false
        help: texts.helpText
        action: () => control.open = !control.open
    }

    Loader {
        objectName: "popoverLoader"
        active: control.open
        sourceComponent: ConnectSheet {
            kind: control.kind
            parent: control
            anchors.centerIn: undefined
            x: (control.width - width) / 2
            y: control.height + 6
            dismissAction: () => control.open = false
            onClosed: control.open = false
            Component.onCompleted: open()
        }
    }
}
