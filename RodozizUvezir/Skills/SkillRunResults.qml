import QtQuick
import QtQuick.Controls
import RodozizUvezir

// What each step of the last run produced, marked live or offline.
Column {
    id: results

    required property SkillWorkflowBuilderController controller

    objectName: "runResults"
    spacing: 10

    Row {
        spacing: 6
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "sparkles"
            color: results.controller.accentTeal
            size: 13
        }
        Text {
            objectName: "resultsHeading"
            text: results.controller.resultsHeading
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.bold: true
            color: Surface.colours.textPrimary
        }
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            visible: results.controller.running
            running: visible
            width: 14
            height: 14
            padding: 0
        }
    }

    Repeater {
        model: results.controller.runResults
        delegate: Rectangle {
            required property var modelData
            objectName: "resultCard"
            width: results.width
            implicitHeight: body.implicitHeight + 20
            radius: 10
            color: Surface.colours.ink(0.05)
            border.width: 1
            border.color: Surface.colours.ink(0.08)

            Column {
                id: body
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 6
                Row {
                    width: parent.width
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: modelData.accent
                    }
                    Text {
                        objectName: "resultHeading"
                        width: parent.width - 13 - badge.width - 6
                        text: modelData.heading
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Surface.colours.ink(0.85)
                    }
                    Text {
                        id: badge
                        objectName: "resultBadge"
                        text: modelData.viaLLM ? qsTr("live") : qsTr("offline")
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.bold: true
                        color: modelData.viaLLM ? Surface.colours.alpha(Surface.colours.green, 0.85)
                                                : Surface.colours.alpha(Surface.colours.warning, 0.8)
                    }
                }
                TextEdit {
                    objectName: "resultOutput"
                    width: parent.width
                    text: modelData.output
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 12
                    color: Surface.colours.ink(0.8)
                    selectionColor: Surface.colours.alpha(results.controller.accentTeal, 0.5)
                }
            }
        }
    }
}
