import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One project of the recent panel: the dot, the title on one line and the
// subtitle on at most two. The current project's card is the marked one.
AbstractButton {
    id: card

    required property int index
    required property string projectId
    required property string title
    required property string subtitle
    required property bool active

    objectName: "recentCard" + index
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    contentItem: ColumnLayout {
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Rectangle {
                objectName: "cardDot"
                Layout.preferredWidth: 6
                Layout.preferredHeight: 6
                radius: 3
                color: card.active ? Surface.colours.purple : Surface.colours.alpha(Surface.colours.textSecondary, 0.5)
            }
            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Label {
            objectName: "cardSubtitle"
            Layout.fillWidth: true
            text: card.subtitle
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        objectName: "cardBackground"
        radius: 10
        color: Surface.colours.ink(card.active ? 0.07 : 0.03)
        border.width: 1
        border.color: card.active ? Surface.colours.alpha(Surface.colours.purple, 0.4) : Surface.colours.ink(0.06)
    }
}
