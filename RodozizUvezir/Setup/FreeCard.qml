import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The free cloud lane: cloud models served through this machine's signed-in
// Ollama daemon, an end-to-end test of it, the way to sign in, and the lane's
// flag.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "freeCard"
    label: "FREE"
    cost: "$"
    tint: Qt.rgba(0.95, 0.66, 0.21, 1)
    blurb: "Ollama Cloud + Google free tier. Quality is strong, latency is medium."
    flash: model !== null && model.focus.flashingCard === "free"
    timeScale: model !== null ? model.animationTimeScale : 1
    contentSpacing: 6

    RowLayout {
        objectName: "cloudStatusRow"
        width: parent.width
        spacing: 8

        StatusDot {
            objectName: "cloudStatusDot"
            role: card.model !== null ? card.model.cloudStatusDot : "orange"
        }
        Text {
            objectName: "cloudStatusLabel"
            Layout.fillWidth: true
            text: card.model !== null ? card.model.cloudStatusLabel : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            // Whole, on as many lines as the card's width needs: the
            // probe's model and latency are its point.
            wrapMode: Text.Wrap
        }
        Button {
            id: testButton
            objectName: "testConnectionButton"
            readonly property bool probing: card.model !== null && card.model.cloudProbing
            text: "Test connection"
            font.pixelSize: 11
            enabled: !probing
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: "Run a real /api/generate call against a cloud model to verify your sign-in works end-to-end."
            contentItem: Item {
                implicitWidth: testLabel.implicitWidth
                implicitHeight: testLabel.implicitHeight
                Text {
                    id: testLabel
                    anchors.centerIn: parent
                    visible: !testButton.probing
                    text: testButton.text
                    textFormat: Text.PlainText
                    font: testButton.font
                    color: Surface.colours.textPrimary
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    padding: 0
                    running: testButton.probing
                    visible: running
                }
            }
            onClicked: card.model.testConnection()
        }
        Button {
            objectName: "signInButton"
            text: "Sign in"
            font.pixelSize: 11
            onClicked: card.model.signIn()
        }
    }

    Text {
        objectName: "cloudDetailLine"
        width: parent.width
        visible: text.length > 0
        topPadding: 2
        text: card.model !== null ? card.model.cloudDetailLine : ""
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: Surface.colours.warning
        wrapMode: Text.Wrap
    }

    BrowseFreeModelsButton {
        model: card.model
        tint: card.tint
    }

    LaneToggle {
        lane: LaneIds.free
        model: card.model
    }
}
