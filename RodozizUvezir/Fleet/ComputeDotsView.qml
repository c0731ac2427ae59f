import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The "COMPUTE" strip: one dot per surface where a chat turn can run, lit in
// the accent while the turn in flight runs there, and a chevron that opens
// the live detail. Texts and colours are the model's; this only draws them.
Item {
    id: strip
    objectName: "computeDotsView"

    // The status service; the environment's when left unset.
    property alias compute: dots.compute
    readonly property alias model: dots
    readonly property alias detail: popover
    // Set once when the strip comes on screen; the active dot pulses from then on.
    property bool pulse: false

    implicitWidth: 200
    implicitHeight: 20
    Component.onCompleted: pulse = true

    ComputeDotsModel {
        id: dots
        colours: strip.Surface.colours
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 8

        Text {
            objectName: "computeCaption"
            Layout.alignment: Qt.AlignVCenter
            text: "COMPUTE"
            textFormat: Text.PlainText
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            color: Surface.colours.textTertiary
        }
        Item { Layout.fillWidth: true }
        // One delegate per surface for the strip's life: each follows its row,
        // so the pulse and the hover survive a refresh.
        Repeater {
            model: dots.rows.length
            delegate: Item {
                id: slot
                required property int index
                readonly property var entry: dots.rows[index]
                objectName: "computeDot_" + entry.id
                readonly property string tooltip: entry.tooltip
                readonly property bool active: entry.active
                readonly property alias dotItem: dot
                readonly property alias ringItem: ring
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16

                Rectangle {
                    id: ring
                    objectName: "computeRing"
                    anchors.centerIn: parent
                    visible: slot.active
                    width: 14
                    height: 14
                    radius: 7
                    color: "transparent"
                    border.width: 1
                    border.color: slot.entry.dotColor
                    opacity: 0.5
                }
                Rectangle {
                    id: dot
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: slot.entry.dotColor
                    opacity: 1.0
                    SequentialAnimation on opacity {
                        running: slot.active && strip.pulse
                        loops: Animation.Infinite
                        alwaysRunToEnd: false
                        NumberAnimation { from: 1.0; to: 0.45; duration: 900; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 0.45; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
                        onStopped: dot.opacity = 1.0
                    }
                }
                HoverHandler { id: hover }
                ToolTip.visible: hover.hovered
                ToolTip.delay: 300
                ToolTip.text: slot.tooltip
            }
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            id: chevron
            objectName: "computeChevron"
            Layout.alignment: Qt.AlignVCenter
            padding: 3
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            background: null
            contentItem: DazerorIcon {
                name: "chevron.right"
                size: 9
                color: Surface.colours.textTertiary
            }
            onClicked: popover.visible ? popover.close() : popover.open()

            Popup {
                id: popover
                objectName: "computeDetail"
                // Below the chevron, kept inside the window at the drawer's edge.
                y: chevron.height + 6
                margins: 8
                width: 280
                padding: 14
                background: Rectangle {
                    radius: 10
                    color: Surface.colours.surfaceElevated
                    border.width: 0.5
                    border.color: Surface.colours.ink(0.12)
                }
                contentItem: ComputeDetailView { rows: dots.rows }
            }
        }
    }

    // The popover: one row per surface, with the engine of its last dispatch
    // indented below it. The rows take no action.
    component ComputeDetailView: Column {
        id: detail
        property var rows: []
        spacing: 6

        Text {
            objectName: "computeDetailTitle"
            text: "COMPUTE · live"
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            color: Surface.colours.textTertiary
        }
        Text {
            objectName: "computeDetailExplanation"
            width: detail.width
            text: "Per-turn routing — the surface that lit up handled the last reply. Tap an engine below to override the route."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 10
            color: Surface.colours.textSecondary
        }
        Rectangle {
            width: detail.width
            height: 1
            color: Surface.colours.border
            opacity: 0.4
        }
        Repeater {
            model: detail.rows.length
            delegate: Column {
                id: row
                required property int index
                readonly property var entry: detail.rows[index]
                objectName: "computeRow_" + entry.id
                width: detail.width
                spacing: 2

                RowLayout {
                    width: row.width
                    spacing: 8
                    Rectangle {
                        objectName: "computeRowDot"
                        Layout.alignment: Qt.AlignVCenter
                        Layout.preferredWidth: 8
                        Layout.preferredHeight: 8
                        radius: 4
                        color: row.entry.rowColor
                    }
                    Text {
                        objectName: "computeRowLabel"
                        text: row.entry.label
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Surface.colours.textPrimary
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "computeRowStatus"
                        text: row.entry.statusText
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: row.entry.statusColor
                    }
                }
                Text {
                    objectName: "computeRowEngine"
                    visible: row.entry.hasEngine
                    leftPadding: 16
                    text: row.entry.engine
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: Surface.colours.textTertiary
                }
            }
        }
    }
}
