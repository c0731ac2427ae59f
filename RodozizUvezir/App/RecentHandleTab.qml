import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The narrow tab on the window's trailing edge that slides the recent
// projects in. Its Ctrl+R exists only while the panel is closed, so a press
// while the tab fades out, or a burst of presses, opens the panel once.
AbstractButton {
    id: tab
    objectName: "recentHandleTab"

    property bool isOpen: false
    readonly property string help: isOpen ? "Close RECENT · Esc" : "Show RECENT · Ctrl+R"

    function toggle() { isOpen = !isOpen }

    // A dark tab on any canvas: the symbols keep their contrast on it.
    Surface.tone: Surface.Dark
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    topPadding: 10
    bottomPadding: 10
    leftPadding: 6
    rightPadding: 6
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: help
    onClicked: toggle()

    Shortcut {
        objectName: "recentShortcut"
        sequence: "Ctrl+R"
        enabled: !tab.isOpen
        onActivated: tab.toggle()
    }

    contentItem: Column {
        spacing: 6
        DazerorIcon {
            objectName: "recentChevron"
            anchors.horizontalCenter: parent.horizontalCenter
            name: tab.isOpen ? "chevron.right" : "chevron.left"
            size: 10
            color: Surface.colours.textSecondary
        }
        DazerorIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "clock.arrow.circlepath"
            size: 11
            color: Surface.colours.purple
        }
    }

    background: Rectangle {
        radius: 6
        color: Surface.colours.alpha(Surface.colours.surface, tab.hovered ? 0.96 : 0.88)
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }
}
