import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The Reviewer's verdict on the design in one glance: waiting, reviewing,
// clean, the number of findings in the colour of the worst, or a failed
// review with its reason in the help. A click asks the main window for the
// Reviewer's drawer. Everything shown comes from the
// critic's badge state.
AbstractButton {
    id: badge
    objectName: "criticBadge"

    property QtObject critic: link.critic
    readonly property var badgeState: critic ? critic.badge : null
    readonly property bool reviewing: badgeState !== null && badgeState.reviewing
    readonly property color tint: badgeState !== null
                                  ? CriticPalette.colourIn(badgeState.colourRole, Surface.colours)
                                  : Surface.colours.textSecondary

    visible: critic !== null
    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    ToolTip.visible: hovered
    ToolTip.text: badgeState !== null ? badgeState.help : ""
    ToolTip.delay: 500

    onClicked: NotificationCenter.post(NotificationNames.dazerorOpenCriticDrawer)

    CriticLink {
        id: link
    }

    contentItem: Row {
        spacing: 5
        BusyIndicator {
            objectName: "criticBadgeSpinner"
            visible: badge.reviewing
            running: badge.reviewing
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        DazerorIcon {
            objectName: "criticBadgeIcon"
            visible: !badge.reviewing
            name: badge.badgeState !== null ? badge.badgeState.icon : ""
            size: 9
            color: badge.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "criticBadgeText"
            text: badge.badgeState !== null ? badge.badgeState.text : ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: badge.reviewing ? Surface.colours.textTertiary : badge.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        objectName: "criticBadgeCapsule"
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.45)
        border.width: 1
        border.color: Surface.colours.alpha(badge.tint, 0.4)
    }
}
