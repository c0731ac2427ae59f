import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The recent design projects in a column over the window's trailing side,
// the most recently changed first. A card makes its project current and
// closes the panel; the backdrop, the close button and Escape close it too.
// What the rows are and when they are read again is the model's.
Item {
    id: panel
    objectName: "recentPanel"

    property bool isOpen: false
    // The host's word on whether this panel is the frontmost open view, and
    // so the owner of Escape.
    property bool frontmost: true
    readonly property RecentPanelModel rows: recent
    readonly property int animationMs: 250

    function close() { isOpen = false }

    RecentPanelModel {
        id: recent
        objectName: "recentRows"
        open: panel.isOpen
        onCloseRequested: panel.close()
    }

    Shortcut {
        objectName: "recentEscape"
        sequence: "Esc"
        enabled: panel.isOpen && panel.frontmost
        onActivated: panel.close()
    }

    Rectangle {
        objectName: "recentBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.2)
        opacity: panel.isOpen ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: panel.animationMs; easing.type: Easing.InOutQuad } }

        MouseArea {
            anchors.fill: parent
            enabled: panel.isOpen
            onClicked: panel.close()
            // Nothing beneath the open panel scrolls.
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: body
        objectName: "recentPanelBody"
        Surface.tone: Surface.Dark
        z: 10
        // How far the column has slid in, from 0 to 1. Only opening and
        // closing animate it: a change of the window's width moves the
        // column at once, so a closed one never crosses the window (as it
        // did while the window took its first size).
        property real shown: panel.isOpen ? 1 : 0
        width: 300
        height: panel.height
        x: panel.width - width * shown
        visible: shown > 0
        color: Surface.colours.surface
        Behavior on shown { NumberAnimation { duration: panel.animationMs; easing.type: Easing.InOutQuad } }

        // A click or a wheel inside the column, away from its controls, stays in it.
        MouseArea {
            anchors.fill: parent
            enabled: panel.isOpen
            onWheel: (wheel) => wheel.accepted = true
        }

        Rectangle {
            objectName: "recentLeadingRule"
            width: 1
            height: parent.height
            color: Surface.colours.ink(0.1)
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 1
            spacing: 0

            RowLayout {
                objectName: "recentHeader"
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 8

                DazerorIcon { name: "clock.arrow.circlepath"; size: 11; color: Surface.colours.purple }
                Label {
                    text: "RECENT"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.5
                    color: Surface.colours.textSecondary
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "recentCount"
                    text: String(recent.projectCount)
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Surface.colours.textTertiary
                }
                AbstractButton {
                    id: closeButton
                    objectName: "recentCloseButton"
                    padding: 4
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Close · Esc"
                    onClicked: panel.close()
                    contentItem: DazerorIcon { name: "xmark"; size: 10; color: Surface.colours.textSecondary }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Surface.colours.ink(0.12)
            }

            Item {
                objectName: "recentEmptyState"
                visible: recent.projectCount === 0
                Layout.fillWidth: true
                Layout.fillHeight: true

                Column {
                    anchors.centerIn: parent
                    topPadding: 40
                    bottomPadding: 40
                    spacing: 6

                    DazerorIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "tray"
                        size: 24
                        color: Surface.colours.textTertiary
                    }
                    Label {
                        objectName: "recentEmptyTitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No projects yet"
                        font.pixelSize: 12
                        color: Surface.colours.textSecondary
                    }
                    Label {
                        objectName: "recentEmptyHint"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 220)
                        text: "Type a brief above to start a new design."
                        font.pixelSize: 10
                        color: Surface.colours.textTertiary
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }

            ScrollView {
                id: scroller
                objectName: "recentList"
                visible: recent.projectCount > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                Column {
                    width: scroller.availableWidth
                    topPadding: 10
                    bottomPadding: 10
                    leftPadding: 12
                    rightPadding: 12
                    spacing: 6

                    Repeater {
                        objectName: "recentCards"
                        model: recent
                        delegate: RecentProjectCard {
                            width: scroller.availableWidth - 24
                            onClicked: recent.select(projectId)
                        }
                    }
                }
            }
        }
    }
}
