import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One agent's level and experience from the growth daemon: the level badge,
// the experience within the level and a gradient bar towards the next level.
// The compact form shows nothing until it has an answer to show, and nothing
// for a failure; neither form takes space for an agent the daemon does not know.
Item {
    id: meter

    property alias agentID: meterModel.agentID
    property alias compact: meterModel.compact
    readonly property AgentProgressMeterModel model: meterModel

    readonly property bool showsLayout: meterModel.state === "loaded"
    readonly property bool showsSpinner: !compact && meterModel.state === "loading"
    readonly property bool showsError: !compact && meterModel.state === "failed"
    readonly property Item shownPart: showsLayout ? layout.item : showsSpinner ? spinner.item : showsError ? error.item : null

    implicitWidth: 200
    implicitHeight: shownPart ? shownPart.implicitHeight : 0

    AgentProgressMeterModel {
        id: meterModel
        onScreen: meter.visible
    }

    // Each part is made when it shows: every agent card holds a meter, and
    // most never show more than one part.
    Loader {
        id: spinner
        active: meter.showsSpinner
        sourceComponent: BusyIndicator {
            objectName: "meterSpinner"
            running: true
            implicitWidth: 20
            implicitHeight: 20
        }
    }

    Loader {
        id: error
        active: meter.showsError
        width: meter.width
        sourceComponent: DazerorInlineError {
            objectName: "meterError"
            message: "Progress unavailable"
        }
    }

    Loader {
        id: layout
        active: meter.showsLayout
        width: meter.width
        sourceComponent: Column {
            objectName: "meterLayout"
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
                        text: meterModel.levelText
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
                    text: meterModel.xpText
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
                    text: meterModel.toNextText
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
                Accessible.name: meterModel.accessibleLabel

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Surface.colours.alpha(Surface.colours.textPrimary, 0.08)
                }

                Rectangle {
                    objectName: "meterFill"
                    height: parent.height
                    width: Math.max(8, meterModel.fraction * parent.width)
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
}
