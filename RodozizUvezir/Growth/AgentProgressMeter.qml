import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One agent's level and experience from the growth daemon: the level badge,
// the experience within the level and a gradient bar towards the next level.
// The compact form shows nothing until it has an answer to show, and nothing
// for a failure; neither form takes space for an agent the daemon does not know.
Item {
    id: meter

    property alias agentID: progress.agentID
    property alias compact: progress.compact
    readonly property AgentProgressMeterModel model: progress

    readonly property bool showsLayout: progress.state === "loaded"
    readonly property bool showsSpinner: !compact && progress.state === "loading"
    readonly property bool showsError: !compact && progress.state === "failed"
    readonly property Item shownPart: showsLayout ? layout : showsSpinner ? spinner : showsError ? error : null

    implicitWidth: 200
    implicitHeight: shownPart ? shownPart.implicitHeight : 0

    AgentProgressMeterModel {
        id: progress
        onScreen: meter.visible
    }

    BusyIndicator {
        id: spinner
        objectName: "meterSpinner"
        visible: meter.showsSpinner
        running: visible
        implicitWidth: 20
        implicitHeight: 20
    }

    DazerorInlineError {
        id: error
        objectName: "meterError"
        visible: meter.showsError
        width: meter.width
        message: "Progress unavailable"
    }

    Column {
        id: layout
        objectName: "meterLayout"
        visible: meter.showsLayout
        width: meter.width
        spacing: meter.compact ? 4 : 8

        // Badge and experience at the leading edge, the count to the next
        // level at the trailing edge, the room between them flexible.
        Item {
            width: parent.width
            height: Math.max(badge.height, xpText.implicitHeight, toNext.implicitHeight)

            Rectangle {
                id: badge
                objectName: "meterBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 14
                height: badgeText.implicitHeight + 6
                radius: height / 2
                color: Surface.colours.alpha(Surface.colours.accent, 0.13)

                Text {
                    id: badgeText
                    objectName: "meterLevel"
                    anchors.centerIn: parent
                    text: progress.levelText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    color: Surface.colours.textPrimary
                }
            }

            Text {
                id: xpText
                objectName: "meterXP"
                anchors.left: badge.right
                anchors.leftMargin: 8
                anchors.right: toNext.visible ? toNext.left : parent.right
                anchors.rightMargin: toNext.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: progress.xpText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Surface.colours.textSecondary
            }

            Text {
                id: toNext
                objectName: "meterToNext"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !meter.compact
                text: progress.toNextText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
        }

        Item {
            objectName: "meterBar"
            width: parent.width
            height: meter.compact ? 5 : 7
            Accessible.role: Accessible.ProgressBar
            Accessible.name: progress.accessibleLabel

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Surface.colours.alpha(Surface.colours.textPrimary, 0.08)
            }

            Rectangle {
                objectName: "meterFill"
                height: parent.height
                width: Math.max(8, progress.fraction * parent.width)
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Surface.colours.alpha(Surface.colours.cyan, 0.85) }
                    GradientStop { position: 1; color: Surface.colours.alpha(Surface.colours.purple, 0.72) }
                }
            }
        }
    }
}
