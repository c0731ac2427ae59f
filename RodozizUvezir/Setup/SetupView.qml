import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The studio's settings page: one scrolling column of cards for the model
// lanes, keys, learning, voice and knowledge, and Continue. Built without
// arguments by the first-run flow and by the setup drawer; each build starts
// from fresh state and runs the on-appear work again. A focus request from
// another screen centres its lane card and rings it.
Item {
    id: page
    objectName: "setupView"

    readonly property alias viewModel: setup
    readonly property string colorScheme: "light"
    readonly property alias flickable: scroller
    readonly property var anchorItems: ({ "anchor.free": freeCard, "anchor.frontier": frontierCard,
                                          "anchor.local": localCard })

    Surface.tone: Surface.Light

    SetupViewModel {
        id: setup
    }

    Component.onCompleted: setup.appear()

    Connections {
        target: setup.focus
        function onScrollRequested(anchor) { Qt.callLater(page.centre, anchor) }
    }

    // Brings the anchor's card to the middle of the view, or as near as the
    // content allows.
    function centre(anchor) {
        const card = anchorItems[anchor]
        if (!card)
            return
        const middle = card.mapToItem(scroller.contentItem, 0, card.height / 2).y
        const highest = Math.max(0, scroller.contentHeight - scroller.height)
        scrollAnimation.stop()
        scrollAnimation.to = Math.max(0, Math.min(highest, middle - scroller.height / 2))
        scrollAnimation.start()
    }

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.window
    }

    Flickable {
        id: scroller
        objectName: "setupScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            objectName: "setupScrollBar"
            policy: ScrollBar.AlwaysOn
        }

        NumberAnimation {
            id: scrollAnimation
            objectName: "setupScrollAnimation"
            target: scroller
            property: "contentY"
            duration: 350 * setup.animationTimeScale
            easing.type: Easing.InOutQuad
        }

        Column {
            id: column
            objectName: "setupColumn"
            width: Math.min(620, scroller.width)
            x: (scroller.width - width) / 2
            padding: 28
            spacing: 18

            readonly property real innerWidth: width - leftPadding - rightPadding

            // 1. Header
            Column {
                objectName: "setupHeader"
                width: column.innerWidth
                spacing: 6

                Text {
                    text: "SETUP"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 3
                    color: Surface.colours.textSecondary
                }
                Text {
                    width: parent.width
                    text: "Connect your LLM lanes"
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "setupHeaderHint"
                    width: parent.width
                    text: "Pick any combination. You can change these later from Setup at the foot of the agent rail."
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                    wrapMode: Text.Wrap
                }
            }

            // 2. Detected tools, when this build has the card.
            Loader {
                objectName: "detectedToolsCardSlot"
                width: column.innerWidth
                readonly property url card: PartnerViews.url("AutoDetectCard")
                active: card.toString() !== ""
                source: card
            }

            // 3. Free lane
            FreeCard {
                id: freeCard
                width: column.innerWidth
                model: setup
            }

            // 4. Frontier lane
            FrontierCard {
                id: frontierCard
                width: column.innerWidth
                model: setup
            }

            // 5. Local lane
            LocalCard {
                id: localCard
                width: column.innerWidth
                model: setup
            }

            // 6. Local brain
            Column {
                objectName: "localBrainSlot"
                width: column.innerWidth

                LocalBrainCard {
                    width: parent.width
                    model: setup
                }
            }

            // 7. Privacy: the on-device model, learning, "Local only" and voice.
            Column {
                objectName: "privacySlot"
                width: column.innerWidth

                PrivacyCard {
                    id: privacyCard
                    width: parent.width
                    model: setup
                }
            }

            // 8. Local knowledge
            Column {
                objectName: "localKnowledgeSlot"
                width: column.innerWidth

                LocalKnowledgeCard {
                    width: parent.width
                    model: setup
                }
            }

            // 9. Agent souls
            Column {
                objectName: "agentSoulsSlot"
                width: column.innerWidth

                SoulsCard {
                    width: parent.width
                    model: setup
                }
            }

            // 10. Advanced
            AdvancedDisclosure {
                width: column.innerWidth
                model: setup
            }

            // 11. Continue
            ContinueRow {
                width: column.innerWidth
                model: setup
            }
        }
    }

    // Loaded the first time an agent's dashboard is asked for.
    property Component soulDashboardSheet: null
    readonly property bool soulDashboardWanted: setup.showSoulDashboardFor !== null
                                                && setup.showSoulDashboardFor !== undefined
    onSoulDashboardWantedChanged: {
        if (!soulDashboardWanted || soulDashboardSheet !== null || !PartnerViews.has("SoulDashboardSheet"))
            return
        const component = Qt.createComponent(PartnerViews.url("SoulDashboardSheet"))
        if (component.status === Component.Error)
            console.warn("[SetupView] SoulDashboardSheet does not load: " + component.errorString())
        else
            soulDashboardSheet = component
    }

    CanvasSheetHost {
        objectName: "soulDashboardSheetHost"
        sheet: page.soulDashboardSheet
        shown: page.soulDashboardWanted
        sheetProperties: ({ agentID: String(setup.showSoulDashboardFor),
                            initialTab: "",
                            driftBridge: setup.service("DriftBridgeService"),
                            downloadManager: setup.service("BrainDownloadManager") })
        onDismissedByAction: setup.dismissSoulDashboard()
        onDismissedByWindow: setup.dismissSoulDashboard()
    }
}
