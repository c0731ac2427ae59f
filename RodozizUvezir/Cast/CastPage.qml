import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The first-run flow's cast introduction: "Meet Designer" with the hands-free
// mic, a card per cast member at the user's brain tier, the growth board, the
// designer's full soul in a sheet, and a floating Continue (also Ctrl+Return)
// that marks the introduction seen. The flow moves on by itself once the
// saved profile shows it. Built without arguments: the profile store, the
// voice services and the drift service come from the studio.
Rectangle {
    id: page
    objectName: "castPage"

    readonly property alias controller: controller
    readonly property alias soulSheet: soulSheet
    // The content column's widest, padding included.
    readonly property real contentMaxWidth: 880

    Surface.tone: Surface.Dark
    color: Surface.colours.surface

    CastPageController {
        id: controller
        objectName: "castPageController"
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: controller.continueIntro()
    }

    ScrollView {
        id: scroller
        objectName: "castPageScroller"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            width: scroller.availableWidth
            implicitHeight: content.implicitHeight

            Column {
                id: content
                objectName: "castPageContent"
                readonly property real innerWidth: width - leftPadding - rightPadding
                width: Math.min(page.contentMaxWidth, parent.width)
                x: (parent.width - width) / 2
                spacing: 28
                leftPadding: 32
                rightPadding: 32
                topPadding: 28
                bottomPadding: 24

                // Header: title and subtitle, the mic button at the far end.
                Item {
                    objectName: "castPageHeader"
                    width: content.innerWidth
                    height: Math.max(headline.height, micButton.y + micButton.height)

                    Column {
                        id: headline
                        width: parent.width - micButton.width - 16
                        spacing: 6
                        Text {
                            objectName: "castPageTitle"
                            width: parent.width
                            text: qsTr("Meet Designer")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 28
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            objectName: "castPageSubtitle"
                            width: Math.min(620, parent.width)
                            text: qsTr("Your all-knowing, all-doing partner. Tap her face to hear her. Use the mic to talk back.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: Surface.colours.textSecondary
                        }
                    }

                    VoiceModeButton {
                        id: micButton
                        objectName: "castMicButton"
                        anchors.right: parent.right
                        y: 4
                        compact: true
                        accentColor: Surface.colours.purple
                        waveform: false
                    }
                }

                // "YOUR AGENT": one card per cast member, in adaptive columns.
                Column {
                    objectName: "castSection"
                    width: content.innerWidth
                    spacing: 12

                    Text {
                        objectName: "castSectionLabel"
                        text: "YOUR AGENT"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.2
                        color: Surface.colours.textTertiary
                    }

                    Grid {
                        id: castGrid
                        objectName: "castGrid"
                        readonly property real minimumColumn: 260
                        readonly property real maximumColumn: 320
                        readonly property real cellWidth: Math.min(maximumColumn,
                            (parent.width - (columns - 1) * columnSpacing) / columns)
                        columns: Math.max(1, Math.floor((parent.width + columnSpacing) / (minimumColumn + columnSpacing)))
                        columnSpacing: 16
                        rowSpacing: 16

                        Repeater {
                            model: controller.casts
                            CastCard {
                                required property var modelData
                                objectName: "castCard"
                                width: castGrid.cellWidth
                                cast: modelData
                                brainTier: controller.brainTier
                            }
                        }
                    }
                }

                // The growth board's place: empty while this build has none.
                Loader {
                    id: growthBoard
                    objectName: "castGrowthBoardPlace"
                    readonly property var agents: controller.castIDs
                    width: content.innerWidth
                    source: PartnerViews.url("CastGrowthBoard")
                    onLoaded: item.agents = Qt.binding(() => growthBoard.agents)
                }

                // The soul row: one centred button.
                Item {
                    width: content.innerWidth
                    height: soulButton.height

                    DazerorPress {
                        id: soulButton
                        objectName: "castSoulButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: controller.soulSheetOpen = true
                        contentItem: Rectangle {
                            implicitWidth: soulRow.implicitWidth + 2 * 16
                            implicitHeight: soulRow.implicitHeight + 2 * 9
                            radius: height / 2
                            color: Surface.colours.ink(0.06)
                            border.width: 1
                            border.color: Surface.colours.alpha(Surface.colours.textPrimary, 0.25)
                            Row {
                                id: soulRow
                                anchors.centerIn: parent
                                spacing: 6
                                DazerorIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "rectangle.stack.fill"
                                    size: 11
                                }
                                Text {
                                    objectName: "castSoulLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("See Designer's full soul")
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Surface.colours.textPrimary
                                }
                                DazerorIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "arrow.right"
                                    size: 10
                                }
                            }
                        }
                    }
                }

                // Keeps the end of the content clear of the floating Continue.
                Item {
                    width: 1
                    height: 80
                }
            }
        }
    }

    DazerorPress {
        id: continueButton
        objectName: "castContinue"
        // The system accent with white on it, as in the light tone, reads on either.
        Surface.tone: Surface.Light
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 32
        anchors.bottomMargin: 28
        onClicked: controller.continueIntro()
        contentItem: Rectangle {
            implicitWidth: continueRow.implicitWidth + 2 * 18
            implicitHeight: continueRow.implicitHeight + 2 * 10
            radius: height / 2
            color: Surface.colours.accent
            Row {
                id: continueRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    objectName: "castContinueLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Continue")
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Surface.colours.onAccent
                }
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.right"
                    size: 12
                    color: Surface.colours.onAccent
                }
            }
        }
    }

    CastSoulSheet {
        id: soulSheet
        objectName: "castSoulSheet"
        agentID: "designer"
        title: qsTr("Designer · soul")
        driftBridge: controller.driftBridge
        onClosed: controller.soulSheetOpen = false
    }

    Connections {
        target: controller
        function onSoulSheetOpenChanged() {
            if (controller.soulSheetOpen)
                soulSheet.open()
            else
                soulSheet.close()
        }
    }
}
