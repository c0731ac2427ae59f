import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// Every finding of the Reviewer's last audit, worst-first as the critic lists
// them, and why the last audit failed when it did, over the dimmed window. It only reads the critic; "Done", Return,
// Escape (while it is the frontmost view) or a click beside it close it.
Item {
    id: drawer
    objectName: "criticDrawer"

    property bool isOpen: false
    // The host's word on whether the drawer is the frontmost open view, and
    // so the owner of Escape.
    property bool frontmost: true
    property QtObject critic: link.critic
    readonly property int issueCount: critic ? critic.issueCount : 0
    readonly property string failureReason: critic ? critic.failureReason : ""

    function close() { isOpen = false }

    CriticLink {
        id: link
    }

    Shortcut {
        objectName: "criticDrawerEscape"
        sequence: "Esc"
        enabled: drawer.isOpen && drawer.frontmost
        onActivated: drawer.close()
    }

    Shortcut {
        objectName: "criticDrawerDone"
        sequences: ["Return", "Enter"]
        enabled: drawer.isOpen && drawer.frontmost
        onActivated: doneButton.clicked()
    }

    Rectangle {
        objectName: "criticDrawerDim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        visible: drawer.isOpen

        // Takes the hover too: the badge under the dim must not open its help
        // over the drawer, where it would also take the drawer's Escape.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: drawer.close()
        }
    }

    Rectangle {
        id: panel
        objectName: "criticDrawerPanel"
        Surface.tone: Surface.Dark
        visible: drawer.isOpen
        anchors.centerIn: parent
        width: 480
        height: Math.min(drawer.height - 40, content.implicitHeight + 40)
        radius: 12
        color: Surface.colours.surface
        border.width: 1
        border.color: Surface.colours.ink(0.1)

        // A click inside the panel, away from its controls, stays in it.
        MouseArea {
            anchors.fill: parent
        }

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                objectName: "criticDrawerHeader"
                Layout.fillWidth: true
                spacing: 8
                DazerorIcon { name: "checkmark.seal"; size: 16; color: CriticPalette.colourIn(CriticPalette.headerRole, Surface.colours) }
                Text {
                    objectName: "criticDrawerTitle"
                    text: "Reviewer · critique"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "criticDrawerCount"
                    text: drawer.issueCount + (drawer.issueCount === 1 ? " issue" : " issues")
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Surface.colours.textTertiary
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Surface.colours.border
                opacity: 0.3
            }

            // The last audit failed: why, over whatever an earlier audit found.
            RowLayout {
                objectName: "criticDrawerFailure"
                visible: drawer.failureReason !== ""
                Layout.fillWidth: true
                spacing: 8
                DazerorIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.bubble"
                    size: 14
                    color: CriticPalette.colourIn(CriticPalette.headerRole, Surface.colours)
                }
                Text {
                    objectName: "criticDrawerFailureText"
                    Layout.fillWidth: true
                    text: "The Reviewer could not audit the design on the canvas: " + drawer.failureReason
                          + ". It tries again with the next design."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Surface.colours.textPrimary
                }
            }

            ColumnLayout {
                objectName: "criticDrawerEmptyState"
                visible: drawer.issueCount === 0 && drawer.failureReason === ""
                Layout.fillWidth: true
                Layout.topMargin: 30
                Layout.bottomMargin: 30
                spacing: 8
                DazerorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "checkmark.seal.fill"
                    size: 28
                    color: CriticPalette.colourIn(CriticPalette.cleanRole, Surface.colours)
                }
                Text {
                    objectName: "criticDrawerEmptyText"
                    Layout.alignment: Qt.AlignHCenter
                    text: drawer.critic && drawer.critic.lastAnalyzedHTML.length > 0
                          ? "Looks clean. No issues found." : "No design rendered yet."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }

            ListView {
                id: list
                objectName: "criticDrawerList"
                visible: drawer.issueCount > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: Math.min(460, contentHeight)
                Layout.maximumHeight: 460
                clip: true
                spacing: 8
                model: drawer.critic ? drawer.critic.issueRows : []
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: CriticIssueRow {
                    required property var modelData
                    width: list.width
                    issue: modelData
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button {
                    id: doneButton
                    objectName: "criticDrawerDoneButton"
                    text: "Done"
                    highlighted: true
                    onClicked: drawer.close()
                }
            }
        }
    }
}
