import QtQuick
import RodozizUvezir

// One way to a better voice: its title and badge, what it gives, what it
// costs, and at the foot whatever acts on it.
Rectangle {
    id: card

    property string title
    property string badge
    // A palette text role.
    property color badgeColour: Surface.colours.textSecondary
    property real badgeTintOpacity: 1
    property string blurb
    property string cost
    default property alias action: footer.data

    implicitHeight: body.implicitHeight
    radius: 8
    // A faint wash of the surface: the texts inside keep their contrast.
    color: Surface.colours.alpha(Surface.colours.surface, 0.6)
    border.width: 1
    border.color: Surface.colours.ink(0.1)

    Column {
        id: body
        width: card.width
        padding: 8
        spacing: 5

        readonly property real innerWidth: width - leftPadding - rightPadding

        Flow {
            width: body.innerWidth
            spacing: 5

            Text {
                objectName: "upgradeTitle"
                text: card.title
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            VoiceBadge {
                objectName: "upgradeBadge"
                text: card.badge
                textColour: card.badgeColour
                tintOpacity: card.badgeTintOpacity
            }
        }

        Text {
            objectName: "upgradeBlurb"
            width: body.innerWidth
            text: card.blurb
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "upgradeCost"
            width: body.innerWidth
            text: card.cost
            textFormat: Text.PlainText
            font.pixelSize: 9
            color: Surface.colours.textTertiary
            wrapMode: Text.Wrap
        }

        Column {
            id: footer
            width: body.innerWidth
            visible: children.length > 0
        }
    }
}
