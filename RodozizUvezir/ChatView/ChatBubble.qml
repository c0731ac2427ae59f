import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One message: header, selectable prose, artifact row, breakdown, quality
// line, skill outputs, and the places of the reply actions.
Rectangle {
    id: bubble

    required property ChatPaneState paneState
    required property string author
    required property color accent
    required property string prose
    required property string body
    // The delegate's model row, for the message's id.
    required property var model
    required property int artifactCount
    required property bool isError
    required property date timestamp
    required property var multiModelBreakdown
    required property var qualityLoop
    required property var skillArtifacts

    readonly property string qualityText: ChatViewText.qualityLine(qualityLoop)
    // A Revise shows what it asked for; its whole prompt unfolds on demand.
    readonly property string revisionSummary: ChatViewText.revisionSummary(author, body)
    property bool promptShown: false
    readonly property bool folded: revisionSummary !== "" && !promptShown
    readonly property string shownText: folded ? revisionSummary : ChatViewText.bubbleText(author, body, prose)
    readonly property string longProseNote: ChatViewText.longProseNote(shownText)
    readonly property ColourGroup colours: Surface.colours

    implicitHeight: rows.implicitHeight + 20
    radius: 10
    color: isError ? colours.ink(0.05) : colours.surfaceElevated
    border.width: 1
    border.color: colours.border

    ColumnLayout {
        id: rows
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6

        RowLayout {
            objectName: "bubbleHeader"
            Layout.fillWidth: true
            spacing: 6
            Rectangle {
                width: 6
                height: 6
                radius: 3
                color: bubble.accent.a > 0 ? bubble.accent : bubble.colours.textTertiary
            }
            Text {
                objectName: "bubbleAuthor"
                text: bubble.author
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: bubble.colours.textSecondary
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "bubbleTime"
                text: bubble.timestamp.toLocaleTimeString(Qt.locale(), Locale.ShortFormat)
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: bubble.colours.textTertiary
            }
        }

        TextEdit {
            objectName: "bubbleText"
            Layout.fillWidth: true
            visible: bubble.shownText.length > 0
            text: ChatViewText.shownProse(bubble.shownText)
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 13
            color: bubble.isError ? bubble.colours.warning : bubble.colours.textPrimary
        }

        DazerorPress {
            objectName: "promptToggle"
            visible: bubble.revisionSummary !== ""
            onClicked: bubble.promptShown = !bubble.promptShown
            contentItem: Text {
                objectName: "promptToggleLabel"
                text: bubble.promptShown ? "Hide prompt" : "Show prompt"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.underline: true
                color: bubble.colours.textSecondary
            }
        }

        Text {
            objectName: "longProseNote"
            Layout.fillWidth: true
            visible: bubble.longProseNote.length > 0
            text: bubble.longProseNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: bubble.colours.textSecondary
        }

        Row {
            objectName: "artifactRow"
            visible: ChatViewText.showsArtifactRow(bubble.author, bubble.isError, bubble.artifactCount)
            spacing: 6
            ArtifactPill {
                objectName: "artifactPill"
                count: bubble.artifactCount
            }
            IterateChip {
                objectName: "iterateChipHost"
                visible: actions.iterateAvailable
                         && (bubble.paneState.chat ? bubble.paneState.chat.targetAgent : "", bubble.paneState.isDesignerArtifact(bubble.author))
                actions: bubble.paneState.replyActions
                body: bubble.body
            }
        }

        TextEdit {
            objectName: "breakdownText"
            Layout.fillWidth: true
            visible: bubble.multiModelBreakdown !== null && bubble.multiModelBreakdown !== undefined
            text: visible ? bubble.multiModelBreakdown : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 9
            font.family: "monospace"
            color: bubble.colours.textTertiary
        }

        Row {
            objectName: "qualityRow"
            visible: bubble.qualityText.length > 0
            spacing: 4
            DazerorIcon { name: "checkmark.shield.fill"; size: 9; color: bubble.colours.success }
            Text {
                objectName: "qualityText"
                text: bubble.qualityText
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.family: "monospace"
                color: bubble.colours.textSecondary
            }
        }

        Column {
            objectName: "skillOutputs"
            visible: bubble.skillArtifacts && bubble.skillArtifacts.length > 0
            spacing: 6
            Repeater {
                model: bubble.skillArtifacts
                Loader {
                    id: output
                    required property var modelData
                    objectName: "skillOutput"
                    sourceComponent: ChatViewText.showsAsImage(modelData.skillName, modelData.filePath)
                                     ? imageView : chipView
                    Component {
                        id: imageView
                        GeneratedImageView { artifact: output.modelData }
                    }
                    Component {
                        id: chipView
                        SkillArtifactChip { artifact: output.modelData }
                    }
                }
            }
        }

        ReplyActionsRow {
            objectName: "replyActions"
            Layout.fillWidth: true
            visible: ChatViewText.showsFeedbackRow(bubble.author, bubble.isError)
            actions: bubble.paneState.replyActions
            messageID: String(bubble.model.id)
            body: bubble.body
            prose: bubble.prose
        }
    }
}
