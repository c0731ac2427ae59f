import QtQuick
import RodozizUvezir

// The chrome of every setup card: a tinted dot, the label and cost tag, the
// blurb and the card's own content, on a faint rounded plate with a tinted
// hairline. A flashing card wears a ring and a glow in its tint, which come
// and go over 0.35 s.
Item {
    id: card

    property string label
    property string cost
    property color tint: Surface.colours.accent
    property string blurb
    property bool flash: false
    // Multiplies the ring's animation time.
    property real timeScale: 1
    default property alias content: contentColumn.data
    property alias contentSpacing: contentColumn.spacing
    // 0 without a ring, 1 with the full ring and glow.
    property real ringStrength: flash ? 1 : 0

    implicitHeight: body.implicitHeight + 32

    Behavior on ringStrength {
        NumberAnimation { duration: 350 * card.timeScale; easing.type: Easing.InOutQuad }
    }

    // The glow: fading hairlines just outside the ring, so the card's face
    // stays clear.
    Item {
        objectName: "flashGlow"
        anchors.fill: parent
        visible: card.ringStrength > 0
        opacity: card.ringStrength

        Repeater {
            model: 8
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1)
                radius: 12 + index + 1
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.6 * Math.pow(1 - index / 8, 2))
            }
        }
    }

    Rectangle {
        objectName: "cardPlate"
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.04)
        border.width: 1
        border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.35)
    }

    Rectangle {
        objectName: "flashRing"
        anchors.fill: parent
        radius: 12
        color: "transparent"
        visible: border.width > 0
        border.width: 2.5 * card.ringStrength
        border.color: card.tint
    }

    Column {
        id: body
        x: 16
        y: 16
        width: card.width - 32
        spacing: 10

        Row {
            spacing: 8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: card.tint
            }
            Text {
                objectName: "cardLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: card.label
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 2
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "cardCost"
                anchors.verticalCenter: parent.verticalCenter
                text: card.cost
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Surface.colours.textTertiary
            }
        }

        Text {
            objectName: "cardBlurb"
            width: parent.width
            visible: text.length > 0
            text: card.blurb
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }

        Column {
            id: contentColumn
            width: parent.width
        }
    }
}
