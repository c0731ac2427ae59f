import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The small modal sheet in which the user reports that an agent drifted out
// of character and has the agent draft its own counter-example pairs.
// The presenter hands on the app's one drift service:
//     DriftCaptureSheet { agentID: "designer"; driftBridge: DriftBridgeService }
// Closing the sheet never stops a run. Every text is plain text: failure
// texts carry part of a model's reply.
Popup {
    id: sheet

    property string agentID
    property QtObject driftBridge

    readonly property alias presenter: captureState
    readonly property color windowBackground: Surface.colours.surface
    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property color orange: Surface.colours.warning
    readonly property color blue: Surface.colours.accent
    readonly property color green: Surface.colours.success
    readonly property color red: Surface.colours.error

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 480
    height: 360
    padding: 20

    // The note starts empty each time the sheet is presented.
    onAboutToShow: captureState.driftNote = ""
    onOpened: noteField.forceActiveFocus()

    background: Rectangle {
        color: sheet.windowBackground
        radius: 10
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    DriftCapturePresenter {
        id: captureState
        driftBridge: sheet.driftBridge
        agentID: sheet.agentID
    }

    contentItem: ColumnLayout {
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DazerorIcon { name: "arrow.triangle.2.circlepath"; size: 16; color: sheet.orange }
            Text {
                objectName: "headingText"
                text: captureState.heading
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: sheet.primaryText
            }
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "closeButton"
                text: "Close"
                font.pixelSize: 12
                onClicked: sheet.close()
            }
        }

        Text {
            Layout.fillWidth: true
            text: "Describe what the agent got wrong (optional). One sentence is enough \u2014 the agent itself drafts the 5 anti-drift JSONL pairs against its own soul."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 11
            color: sheet.secondaryText
        }

        TextArea {
            id: noteField
            objectName: "noteField"
            Layout.fillWidth: true
            // Grows from two to four lines.
            readonly property real lineHeight: fontMetrics.lineSpacing
            Layout.preferredHeight: Math.min(Math.max(implicitHeight, 2 * lineHeight + topPadding + bottomPadding),
                                             4 * lineHeight + topPadding + bottomPadding)
            enabled: !captureState.isRunning
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            font.pixelSize: 12
            color: sheet.primaryText
            placeholderText: "e.g. \"introduced himself as the Apprentice\""
            placeholderTextColor: Surface.colours.textTertiary
            opacity: enabled ? 1 : 0.5
            text: captureState.driftNote
            onTextChanged: captureState.driftNote = text
            background: Rectangle {
                radius: 5
                color: Qt.darker(Surface.colours.surface, 1.4)
                border.width: 1
                border.color: noteField.activeFocus ? sheet.blue : Surface.colours.ink(0.18)
            }
            FontMetrics { id: fontMetrics; font: noteField.font }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            DazerorPress {
                id: draftButton
                objectName: "draftButton"
                enabled: captureState.canDraft
                opacity: enabled ? 1 : 0.5
                onClicked: captureState.draft()
                contentItem: Rectangle {
                    implicitWidth: draftRow.implicitWidth + 20
                    implicitHeight: 24
                    radius: 5
                    color: sheet.blue
                    Row {
                        id: draftRow
                        anchors.centerIn: parent
                        spacing: 5
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "sparkles"
                            size: 12
                            color: Surface.colours.onAccent
                        }
                        Text {
                            objectName: "draftLabel"
                            text: captureState.primaryLabel
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.onAccent
                        }
                    }
                }
            }

            DazerorBorderedButton {
                objectName: "captureAnotherButton"
                visible: captureState.showCaptureAnother
                text: "Capture another"
                font.pixelSize: 11
                onClicked: captureState.captureAnother()
            }

            Item { Layout.fillWidth: true }
        }

        // Nothing to ask on this machine: said before any press, with the way on.
        RowLayout {
            objectName: "missingModelRow"
            Layout.fillWidth: true
            visible: captureState.missingModelLine !== ""
            spacing: 5
            DazerorIcon { name: "exclamationmark.triangle.fill"; size: 12; color: sheet.orange }
            Text {
                objectName: "missingModelText"
                Layout.fillWidth: true
                text: captureState.missingModelLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: sheet.primaryText
            }
        }

        ColumnLayout {
            id: statusArea
            objectName: "statusArea"
            Layout.fillWidth: true
            visible: captureState.statusKind !== "idle"
            spacing: 4

            readonly property bool settled: captureState.statusKind === "done" || captureState.statusKind === "failed"
            readonly property color tint: ({ drafting: sheet.orange, writing: sheet.blue, done: sheet.green,
                                             failed: sheet.red })[captureState.statusKind] || sheet.secondaryText

            RowLayout {
                spacing: 5
                DazerorIcon {
                    name: ({ drafting: "ellipsis.circle", writing: "tray.and.arrow.down",
                             done: "checkmark.seal.fill", failed: "exclamationmark.triangle.fill" })[captureState.statusKind] || ""
                    size: statusArea.settled ? 12 : 11
                    color: statusArea.tint
                }
                Text {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: captureState.statusText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: statusArea.settled ? 12 : 11
                    font.weight: statusArea.settled ? Font.DemiBold : Font.Normal
                    color: statusArea.tint
                }
            }

            // Selectable, so a path or an error can be copied; at most eight lines.
            TextEdit {
                id: detail
                objectName: "detailText"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 8 * detailMetrics.lineSpacing)
                visible: text.length > 0
                clip: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 10
                color: sheet.secondaryText
                selectionColor: Surface.colours.alpha(Surface.colours.accent, 0.5)
                text: captureState.detailText
                FontMetrics { id: detailMetrics; font: detail.font }
            }

            Text {
                objectName: "footnoteText"
                Layout.fillWidth: true
                visible: text.length > 0
                text: captureState.footnoteText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: 10
                color: sheet.secondaryText
            }
        }

        Item { Layout.fillHeight: true }
    }
}
