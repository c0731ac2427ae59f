import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One competitor on the market radar: the threat stripe, identity, badges and
// summary; opened, the whole deep-dive. Outside text is always plain text.
Rectangle {
    id: card

    required property var page
    required property var view
    required property string competitorID
    required property string name
    required property string vendor
    required property string category
    required property string threatLevel
    required property color threatColor
    required property string stance
    required property bool hasStance
    required property color stanceColor
    required property string stanceTextRole
    required property string summary
    required property bool hasDifferentiator
    required property string differentiator
    required property var whatTheyShipWell
    required property var whatTheyLack
    required property var featureDeltas
    required property var threats
    required property var opportunities
    required property string stanceReason
    required property var evidenceLinks
    required property string sourceDate
    required property bool hasSourceDate

    readonly property bool expanded: page.expandedID === competitorID
    // Asked once when the card is built and again after every refresh; the
    // badge and the menu share the answer.
    readonly property bool own: page.refreshGeneration >= 0 && page.isOwn(competitorID)
    readonly property color stanceText: Surface.colours[stanceTextRole]

    objectName: "card-" + competitorID
    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: Surface.colours.alpha(Surface.colours.window, 0.85)
    border.width: 0.5
    border.color: Surface.colours.ink(0.12)

    ColumnLayout {
        id: column
        x: 4
        y: 8
        width: card.width - 8
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                objectName: "threatStripe"
                Layout.fillHeight: true
                Layout.preferredWidth: 3
                color: card.threatColor
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "cardName"
                        Layout.maximumWidth: 320
                        text: card.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: card.view.primaryText
                    }
                    Text {
                        objectName: "cardVendor"
                        Layout.maximumWidth: 200
                        text: "\u00B7 " + card.vendor
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: card.view.secondaryText
                    }
                    Rectangle {
                        objectName: "categoryBadge"
                        implicitWidth: categoryText.implicitWidth + 10
                        implicitHeight: categoryText.implicitHeight + 2
                        radius: 3
                        color: Surface.colours.ink(0.12)
                        Text {
                            id: categoryText
                            objectName: "categoryText"
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, 160)
                            text: card.category
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 9
                            font.weight: Font.Medium
                            color: card.view.secondaryText
                        }
                    }
                    Rectangle {
                        objectName: "stanceBadge"
                        visible: card.hasStance
                        implicitWidth: stanceBadgeText.implicitWidth + 12
                        implicitHeight: stanceBadgeText.implicitHeight + 4
                        radius: 4
                        color: Surface.colours.alpha(card.stanceColor, 0.12)
                        Text {
                            id: stanceBadgeText
                            objectName: "stanceBadgeText"
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, 120)
                            text: card.stance.toUpperCase()
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 9
                            font.weight: Font.Black
                            font.letterSpacing: 0.6
                            color: card.stanceText
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Rectangle {
                        objectName: "ownBadge"
                        visible: card.own
                        implicitWidth: ownText.implicitWidth + 10
                        implicitHeight: ownText.implicitHeight + 2
                        radius: 3
                        color: Surface.colours.alpha(card.page.ownMarkerTint(), 0.12)
                        Text {
                            id: ownText
                            anchors.centerIn: parent
                            text: "YOURS"
                            textFormat: Text.PlainText
                            font.pixelSize: 8
                            font.weight: Font.Black
                            font.letterSpacing: 0.6
                            color: Surface.colours.purple
                        }
                    }
                    Text {
                        objectName: "cardDate"
                        text: card.hasSourceDate ? card.sourceDate : "no snapshot"
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.family: card.hasSourceDate ? "monospace" : Qt.application.font.family
                        font.italic: !card.hasSourceDate
                        color: card.view.tertiaryText
                    }
                    AbstractButton {
                        id: menuButton
                        objectName: "entryMenuButton"
                        visible: card.own
                        implicitWidth: 15
                        implicitHeight: 15
                        onClicked: entryMenu.open()
                        contentItem: DazerorIcon { name: "ellipsis.circle"; size: 11; color: card.view.secondaryText }
                        Menu {
                            id: entryMenu
                            objectName: "entryMenu"
                            y: menuButton.height
                            MenuItem {
                                objectName: "sweepNowItem"
                                text: "Sweep now"
                                icon.source: "image://dazerorIcon/ff000000/scope"
                                onTriggered: card.page.sweepNow(card.competitorID)
                            }
                            MenuSeparator {}
                            MenuItem {
                                objectName: "removeItem"
                                text: "Remove"
                                icon.source: "image://dazerorIcon/ff000000/trash"
                                onTriggered: card.page.remove(card.competitorID)
                            }
                        }
                    }
                    BusyIndicator {
                        objectName: "sweepSpinner"
                        visible: card.page.pendingSweepID === card.competitorID
                        running: visible
                        // The dots take the secondary text colour, which reads on the dark card.
                        palette.dark: Surface.colours.textSecondary
                        implicitWidth: 14
                        implicitHeight: 14
                    }
                }

                Text {
                    objectName: "cardSummary"
                    Layout.fillWidth: true
                    visible: card.summary.length > 0
                    text: card.summary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: card.expanded ? 2147483647 : 2
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: card.view.primaryText
                }

                Text {
                    objectName: "edgeLine"
                    Layout.fillWidth: true
                    visible: !card.expanded && card.hasDifferentiator
                    text: "Our edge: " + card.differentiator
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 10
                    color: card.stanceText
                }
            }

            AbstractButton {
                objectName: "expandButton"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 16
                implicitHeight: 16
                onClicked: card.page.toggleExpanded(card.competitorID)
                contentItem: DazerorIcon {
                    name: card.expanded ? "chevron.up" : "chevron.down"
                    size: 10
                    color: card.view.secondaryText
                }
            }
        }

        Loader {
            objectName: "expandedDetail"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.topMargin: 4
            active: card.expanded
            visible: active
            sourceComponent: CompetitorDetail { entry: card }
        }
    }
}
