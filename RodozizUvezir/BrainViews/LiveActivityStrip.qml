import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// "LIVE BRAIN ACTIVITY": the bars, the status line and the state chips.
Rectangle {
    id: strip

    property string brainState: "idle"
    property bool hasDocument: false
    property string brainName: ""

    readonly property string statusLine: BrainViewTexts.statusLine(brainState, hasDocument, brainName)
    readonly property color thinkingTint: Qt.rgba(0.031, 0.569, 0.698, 1)
    // Symbols and fills take the state's own tint; texts its readable palette role.
    readonly property color stateTint: brainState === "thinking" ? thinkingTint
                                        : brainState === "speaking" ? Qt.rgba(0.55, 0.84, 0.40, 1)
                                        : Surface.colours.ink(0.55)
    readonly property color stateTextColour: brainState === "thinking" ? Surface.colours.accent
                                             : brainState === "speaking" ? Surface.colours.success
                                             : Surface.colours.textSecondary

    Surface.tone: Surface.Dark
    implicitHeight: 64
    color: Qt.rgba(0.063, 0.063, 0.063, 1)

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Surface.colours.ink(0.07)
    }

    component ActivityChip: Rectangle {
        property color dot
        property string label
        implicitWidth: chipRow.implicitWidth + 18
        implicitHeight: chipRow.implicitHeight + 10
        radius: height / 2
        color: Surface.colours.ink(0.05)
        border.width: 1
        border.color: Surface.colours.ink(0.08)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 5
            Rectangle { width: 6; height: 6; radius: 3; color: dot; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: label
                textFormat: Text.PlainText
                font.pointSize: 9.5 * 0.75
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                color: Surface.colours.textSecondary
            }
        }
    }

    RowLayout {
        anchors { fill: parent; leftMargin: 18; rightMargin: 18 }
        spacing: 14

        ActivityBars {
            id: bars
            objectName: "activityBars"
            Layout.preferredWidth: 46
            Layout.preferredHeight: 26
            active: strip.brainState !== "idle"
            intense: strip.brainState === "thinking"
            tint: strip.stateTint
            time: BrainViewTexts.now()
            FrameAnimation {
                property real sinceDrawn: 0
                running: bars.visible
                onTriggered: {
                    sinceDrawn += frameTime
                    if (sinceDrawn < 1 / 30)
                        return
                    sinceDrawn = 0
                    bars.time = BrainViewTexts.now()
                }
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: "LIVE BRAIN ACTIVITY"
                font.pixelSize: 9
                font.bold: true
                font.letterSpacing: 1.6
                color: Surface.colours.textTertiary
            }
            Text {
                objectName: "statusLine"
                Layout.fillWidth: true
                text: strip.statusLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 12.5 * 0.75
                font.weight: Font.Medium
                color: strip.stateTextColour
                Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            }
        }

        Row {
            spacing: 8
            ActivityChip {
                objectName: "stateChip"
                dot: strip.stateTint
                label: BrainViewTexts.stateLabel(strip.brainState)
            }
            ActivityChip {
                objectName: "documentChip"
                visible: strip.hasDocument
                dot: strip.thinkingTint
                label: "DOC"
            }
        }
    }
}
