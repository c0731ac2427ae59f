import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One agent's growth: its level meter, the toolkit it reported (tools with
// their maturity, skills with their confidence) and its learning (targets,
// competition notes and the latest daily line). Everything comes from the
// growth daemon; a sub-section the daemon does not know (404) is left out.
Column {
    id: sections

    property alias agentID: growth.agentID
    readonly property AgentSoulSectionsModel model: growth

    spacing: 16

    AgentSoulSectionsModel {
        id: growth
        onScreen: sections.visible
    }

    GrowthSectionHeader {
        objectName: "growthHeader"
        title: "Growth"
    }

    AgentProgressMeter {
        objectName: "growthMeter"
        width: sections.width
        agentID: growth.agentID
        compact: false
    }

    // Toolkit
    Row {
        objectName: "toolkitLoading"
        visible: growth.toolkit === "loading"
        spacing: 8
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            running: parent.visible
            implicitWidth: 18
            implicitHeight: 18
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Loading toolkit..."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
        }
    }

    DazerorInlineError {
        objectName: "toolkitError"
        visible: growth.toolkit === "failed"
        width: sections.width
        message: growth.toolkitMessage
    }

    DazerorEmptyState {
        objectName: "toolkitEmpty"
        visible: growth.toolkit === "loaded" && growth.toolkitEmpty
        width: sections.width
        icon: "wrench.and.screwdriver"
        title: "No toolkit yet"
        hint: "This agent has not reported tools or skills."
    }

    Column {
        objectName: "toolkitSection"
        visible: growth.toolkit === "loaded" && !growth.toolkitEmpty
        width: sections.width
        spacing: 12

        GrowthSectionHeader {
            objectName: "toolkitHeader"
            title: "Toolkit"
        }

        Repeater {
            objectName: "toolRows"
            model: growth.toolItems

            Row {
                required property var modelData
                objectName: "toolRow"
                width: parent.width
                spacing: 10

                DazerorIcon {
                    name: "hammer.fill"
                    color: Surface.colours.cyan
                    size: 14
                }

                Column {
                    width: parent.width - 24
                    spacing: 3

                    Row {
                        spacing: 6
                        Text {
                            objectName: "toolName"
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Rectangle {
                            objectName: "maturityChip"
                            visible: modelData.maturity.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: maturityText.implicitWidth + 12
                            height: maturityText.implicitHeight + 4
                            radius: height / 2
                            color: Surface.colours.alpha(Surface.colours.green, 0.15)
                            Text {
                                id: maturityText
                                objectName: "maturityText"
                                anchors.centerIn: parent
                                text: modelData.maturity
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                color: Surface.colours.success
                            }
                        }
                    }

                    Text {
                        objectName: "toolDetail"
                        width: parent.width
                        text: modelData.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Surface.colours.textSecondary
                    }
                }
            }
        }

        GrowthSectionHeader {
            objectName: "skillsHeader"
            visible: growth.skillCards.length > 0
            title: "Skills"
        }

        Repeater {
            objectName: "skillCards"
            model: growth.skillCards

            Rectangle {
                required property var modelData
                objectName: "skillCard"
                width: parent.width
                height: skillColumn.implicitHeight + 20
                radius: 10
                color: Surface.colours.alpha(Surface.colours.textPrimary, 0.04)

                Column {
                    id: skillColumn
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 5

                    Item {
                        width: parent.width
                        height: Math.max(skillName.implicitHeight, skillPercent.implicitHeight)
                        Text {
                            id: skillName
                            objectName: "skillName"
                            anchors.left: parent.left
                            anchors.right: skillPercent.left
                            anchors.rightMargin: 8
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            id: skillPercent
                            objectName: "skillPercent"
                            anchors.right: parent.right
                            text: modelData.percentText
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.bold: true
                            color: Surface.colours.textSecondary
                        }
                    }

                    Text {
                        objectName: "skillHow"
                        visible: text.length > 0
                        width: parent.width
                        text: modelData.how
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Surface.colours.textSecondary
                    }

                    Text {
                        objectName: "skillUses"
                        visible: text.length > 0
                        width: parent.width
                        text: modelData.usesText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 10
                        color: Surface.colours.textTertiary
                    }

                    Rectangle {
                        objectName: "skillBar"
                        width: parent.width
                        height: 5
                        radius: height / 2
                        color: Surface.colours.alpha(Surface.colours.textPrimary, 0.08)
                        Rectangle {
                            objectName: "skillBarFill"
                            width: modelData.fraction * parent.width
                            height: parent.height
                            radius: height / 2
                            color: Surface.colours.alpha(Surface.colours.cyan, 0.75)
                        }
                    }
                }
            }
        }
    }

    // Learning
    Row {
        objectName: "learningLoading"
        visible: growth.learning === "loading"
        spacing: 8
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            running: parent.visible
            implicitWidth: 18
            implicitHeight: 18
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Loading learning..."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
        }
    }

    DazerorInlineError {
        objectName: "learningError"
        visible: growth.learning === "failed"
        width: sections.width
        message: growth.learningMessage
    }

    DazerorEmptyState {
        objectName: "learningEmpty"
        visible: growth.learning === "loaded" && growth.learningEmpty
        width: sections.width
        icon: "sparkles"
        title: "No learning yet"
        hint: "Learning status will appear after the next growth event."
    }

    Column {
        objectName: "learningSection"
        visible: growth.learning === "loaded" && !growth.learningEmpty
        width: sections.width
        spacing: 12

        GrowthSectionHeader {
            objectName: "learningHeader"
            title: "Learning"
        }

        Repeater {
            model: growth.targets
            GrowthLabel {
                required property string modelData
                objectName: "targetLine"
                width: parent.width
                icon: "checkmark.seal"
                text: modelData
            }
        }

        Column {
            objectName: "competitionBlock"
            visible: growth.competitionCards.length > 0
            width: parent.width
            spacing: 8

            Text {
                text: "Competition"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.bold: true
                color: Surface.colours.textTertiary
            }

            Repeater {
                model: growth.competitionCards
                Rectangle {
                    required property var modelData
                    objectName: "competitionCard"
                    width: parent.width
                    height: cardLines.implicitHeight + 16
                    radius: 8
                    color: Surface.colours.alpha(Surface.colours.textPrimary, 0.045)

                    Column {
                        id: cardLines
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 2
                        Text {
                            objectName: "competitor"
                            width: parent.width
                            text: modelData.competitor
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Surface.colours.textSecondary
                        }
                        Text {
                            objectName: "competitionLead"
                            width: parent.width
                            text: modelData.leadText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 10
                            color: Surface.colours.textSecondary
                        }
                        Text {
                            objectName: "competitionGap"
                            width: parent.width
                            text: modelData.gapText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 10
                            color: Surface.colours.textSecondary
                        }
                    }
                }
            }
        }

        GrowthLabel {
            objectName: "dailyLine"
            visible: growth.dailyLabel.length > 0
            width: parent.width
            icon: "calendar.badge.clock"
            text: growth.dailyLabel
        }
    }
}
