import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The user's own folders as private knowledge: how many areas are learned, a
// running scan's progress, and the folder chooser. The knowledge service does
// the choosing, reading and counting; without it only the header and blurb
// show.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "localKnowledgeCard"
    label: "LOCAL KNOWLEDGE"
    cost: "on-device"
    tint: Qt.rgba(0.45, 0.42, 0.92, 1)
    blurb: "Let your agents learn who you are. Pick a folder and a private summary of it — never the files themselves — is added to your agents' knowledge. Keys, .env, mail and keychains are never read. Everything stays on your machine."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1
    contentSpacing: 8

    KnowledgeCardModel {
        id: knowledge
        service: card.model !== null ? card.model.service("LocalKnowledgeService") : null
    }

    RowLayout {
        objectName: "knowledgeCountRow"
        width: parent.width
        visible: knowledge.available
        spacing: 8

        StatusDot {
            objectName: "knowledgeDot"
            role: knowledge.learned ? "green" : "grey"
        }
        Text {
            objectName: "knowledgeCount"
            Layout.fillWidth: true
            text: knowledge.countText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            elide: Text.ElideRight
        }
        Button {
            objectName: "knowledgeReviewButton"
            visible: knowledge.learned
            text: "Review"
            font.pixelSize: 10
            onClicked: knowledge.review()
        }
        Button {
            objectName: "knowledgeForgetButton"
            visible: knowledge.learned
            text: "Forget all"
            font.pixelSize: 10
            onClicked: knowledge.forgetAll()
        }
    }

    RowLayout {
        objectName: "knowledgeStatusRow"
        width: parent.width
        visible: knowledge.available && knowledge.statusShown
        spacing: 6

        BusyIndicator {
            objectName: "knowledgeSpinner"
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            padding: 0
            visible: running
            running: knowledge.spinner
        }
        Text {
            objectName: "knowledgeStatusText"
            Layout.fillWidth: true
            text: knowledge.statusText
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Surface.colours.textTertiary
            wrapMode: Text.Wrap
        }
    }

    AbstractButton {
        id: folderButton
        objectName: "knowledgeFolderButton"
        visible: knowledge.available
        enabled: !knowledge.scanning
        leftPadding: 12
        rightPadding: 12
        topPadding: 5
        bottomPadding: 5
        onClicked: knowledge.chooseFolder()

        // The violet text role stands in for the card's tint, so white reads
        // on it; dimmed, the label takes the primary ink.
        background: Rectangle {
            radius: 7
            color: Surface.colours.alpha(Surface.colours.purple, knowledge.scanning ? 0.35 : 1)
        }
        contentItem: Text {
            objectName: "knowledgeFolderLabel"
            text: knowledge.buttonText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: knowledge.scanning ? Surface.colours.textPrimary : Surface.colours.onAccent
        }
    }
}
