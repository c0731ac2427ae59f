import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// What a section shows while it has nothing to show: a large icon, a title,
// an optional hint and an optional action button, centred in all the space
// offered. The button appears only when both `actionLabel` and `action` are
// given.
Item {
    id: emptyState

    property string icon
    property string title
    property var hint: null          // text, optional
    property var actionLabel: null   // text, optional
    property var action: null        // function without arguments, optional

    readonly property bool hasHint: hint !== null && hint !== undefined
    readonly property bool hasButton: actionLabel !== null && actionLabel !== undefined
                                      && typeof action === "function"

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, emptyState.width - 48)
        spacing: 12

        DazerorIcon {
            objectName: "emptyStateIcon"
            Layout.alignment: Qt.AlignHCenter
            name: emptyState.icon
            size: 30
            color: Surface.colours.textTertiary
        }
        Text {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            text: emptyState.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "emptyStateHint"
            visible: emptyState.hasHint
            Layout.fillWidth: true
            text: emptyState.hasHint ? String(emptyState.hint) : ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Surface.colours.textTertiary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        DazerorBorderedButton {
            objectName: "emptyStateButton"
            visible: emptyState.hasButton
            Layout.alignment: Qt.AlignHCenter
            text: emptyState.hasButton ? String(emptyState.actionLabel) : ""
            onClicked: emptyState.action()
        }
    }
}
