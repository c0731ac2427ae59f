import QtQuick
import RodozizUvezir

// Holds a first-run stage's place while this build has no screen for it: the
// stage's name and a Continue that sets the stage's flag exactly as the real
// screen's Continue does. The setup drawer shows it too until the setup page
// exists.
Item {
    id: standIn
    objectName: "onboardingStandIn"

    // The router's name of the stage: "chooseBrain", "setup" …
    property string stage

    readonly property var titles: ({
        signUp: qsTr("Sign-up"),
        personaPicker: qsTr("Persona"),
        chooseBrain: qsTr("Brain chooser"),
        fleetScan: qsTr("Fleet scan"),
        castIntro: qsTr("Cast introduction"),
        setup: qsTr("Setup"),
        connectionDiagram: qsTr("Connection diagram"),
        mainWindow: qsTr("Main window")
    })
    readonly property bool canContinue: ["chooseBrain", "fleetScan", "castIntro", "setup",
                                         "connectionDiagram"].indexOf(stage) >= 0
    readonly property url detectedToolsCard: PartnerViews.url("AutoDetectCard")

    Surface.tone: Surface.Dark

    function finish() {
        switch (stage) {
        case "chooseBrain": marks.markBrainChosen(); break
        case "fleetScan": ProfileStore.skipFleetScan(); break
        case "castIntro": ProfileStore.markCastIntroSeen(); break
        case "setup": ProfileStore.markSetupDone(); break
        case "connectionDiagram": ProfileStore.markConnectionDiagramSeen(); break
        }
    }

    // The brain chooser's mark is the router's; the rest are the store's own.
    OnboardingRouter {
        id: marks
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Qt.rgba(0.10, 0.12, 0.22, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.05, 0.06, 0.10, 1) }
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 520)
        spacing: 14

        Text {
            objectName: "standInTitle"
            width: parent.width
            text: standIn.titles[standIn.stage] || standIn.stage
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Surface.colours.textPrimary
            wrapMode: Text.Wrap
        }
        Loader {
            objectName: "detectedToolsCardSlot"
            width: parent.width
            active: standIn.stage === "setup" && standIn.detectedToolsCard.toString() !== ""
            source: standIn.detectedToolsCard
        }
        Text {
            objectName: "standInNote"
            width: parent.width
            text: qsTr("This step has no screen in this build yet.")
            font.pixelSize: 13
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }
        DazerorPress {
            id: continueButton
            objectName: "standInContinue"
            visible: standIn.canContinue
            width: 160
            height: 40
            onClicked: standIn.finish()
            background: Rectangle {
                radius: 8
                // The sign-up's violet, deepened so its label reads at 4.5:1.
                color: Qt.rgba(0.48, 0.30, 0.85, 1)
            }
            contentItem: Item {
                Text {
                    anchors.centerIn: parent
                    text: qsTr("Continue")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
            }
        }
    }
}
