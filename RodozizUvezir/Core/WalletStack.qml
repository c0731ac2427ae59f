import QtQuick
import RodozizUvezir

// A titled deck of small overlapping cards, each peeking `peek` points past
// the one before it, downwards or to the right. A tap brings a card to the
// front at the deck's first position; a second tap puts it back.
// `cards` holds WalletCard values or plain objects with the same fields
// (id, title, subtitle, accent); ids are unique within one stack.
Column {
    id: stack

    property string title
    property var cards: []
    property int orientation: WalletOrientation.Vertical
    property var focusedID: null
    readonly property real peek: 46
    readonly property real cardHeight: 88

    readonly property bool vertical: orientation !== WalletOrientation.Horizontal
    readonly property int cardCount: cards ? cards.length : 0

    function offsetFor(index, id) {
        return id === focusedID ? 0 : peek * index
    }
    function layerFor(index, id) {
        return id === focusedID ? 1000 : index
    }
    function toggle(id) {
        focusedID = focusedID === id ? null : id
    }

    spacing: 6

    Text {
        objectName: "walletTitle"
        text: stack.title
        textFormat: Text.PlainText
        leftPadding: 12
        rightPadding: 12
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 1.5
        color: Surface.colours.textSecondary
    }

    Item {
        id: deck
        objectName: "walletDeck"
        width: stack.width
        implicitHeight: stack.vertical
                        ? (stack.cardCount > 0 ? stack.peek * (stack.cardCount - 1) + stack.cardHeight : 0)
                        : stack.cardHeight
        height: implicitHeight

        Repeater {
            model: stack.cards

            delegate: Item {
                id: card

                required property var modelData
                required property int index

                readonly property string cardId: modelData && modelData.id !== undefined ? String(modelData.id) : ""
                readonly property real offset: stack.offsetFor(index, cardId)
                readonly property bool focused: cardId === stack.focusedID

                objectName: "walletCard_" + index
                x: stack.vertical ? 0 : offset
                y: stack.vertical ? offset : 0
                z: stack.layerFor(index, cardId)
                width: deck.width
                height: stack.cardHeight

                // Response 0.32 s at damping fraction 0.78, in SpringAnimation's terms.
                Behavior on x { SpringAnimation { spring: 6.2; damping: 0.49; epsilon: 0.25 } }
                Behavior on y { SpringAnimation { spring: 6.2; damping: 0.49; epsilon: 0.25 } }

                Rectangle {
                    id: face
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    radius: 14
                    color: Surface.colours.ink(0.04)
                    border.color: Surface.colours.ink(0.08)
                    border.width: 1

                    Column {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        anchors.topMargin: 10
                        anchors.bottomMargin: 10
                        spacing: 4

                        Row {
                            width: parent.width
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 6
                                height: 6
                                radius: 3
                                color: card.modelData && card.modelData.accent !== undefined
                                       ? card.modelData.accent : Surface.colours.textPrimary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 12
                                text: card.modelData && card.modelData.title !== undefined ? card.modelData.title : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Surface.colours.textPrimary
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            width: parent.width
                            text: card.modelData && card.modelData.subtitle !== undefined ? card.modelData.subtitle : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: Surface.colours.textSecondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }

                MouseArea {
                    anchors.fill: face
                    onClicked: stack.toggle(card.cardId)
                }
            }
        }
    }
}
