import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The modal sheet of recent captures: where captures go, the newest of today
// and yesterday, and a trash button that removes one from this machine. The
// list is read when the sheet shows and after each removal only. Every text
// is plain text: prompts and replies are whatever the user and the models
// wrote.
Popup {
    id: sheet

    // The studio's own when left unset.
    property QtObject captureService: null
    property QtObject profileStore: null
    // Set by a presenter that wants to hear of "Done".
    property var dismissAction: null

    readonly property alias rows: browserModel

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 560
    padding: 20

    onAboutToShow: browserModel.load()

    function done() {
        if (typeof dismissAction === "function")
            dismissAction()
        else
            close()
    }

    CaptureBrowserModel {
        id: browserModel
        objectName: "captureRows"
        captureService: sheet.captureService
        profileStore: sheet.profileStore
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: sheet.done()
    }

    background: Rectangle {
        color: Surface.colours.surface
        radius: 10
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            objectName: "captureHeader"
            Layout.fillWidth: true
            spacing: 8
            DazerorIcon { name: "books.vertical.fill"; size: 14; color: Surface.colours.cyan }
            Text {
                objectName: "captureTitle"
                text: "Recent captures"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "captureCount"
                text: browserModel.count + " shown"
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
        }

        Rectangle {
            objectName: "privacyBanner"
            Layout.fillWidth: true
            implicitHeight: bannerColumn.implicitHeight + 20
            radius: 8
            color: Surface.colours.ink(0.03)
            border.width: 1
            border.color: Surface.colours.ink(0.06)
            ColumnLayout {
                id: bannerColumn
                anchors.fill: parent
                anchors.margins: 10
                spacing: 4
                Text {
                    objectName: "privacyHeadline"
                    Layout.fillWidth: true
                    text: browserModel.privacyHeadline
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "privacyNote"
                    Layout.fillWidth: true
                    text: "Click any capture to remove it from this machine. Corpus entries on Zode1 are append-only and not retroactively deleted."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 10
                    color: Surface.colours.textTertiary
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Surface.colours.border
            opacity: 0.3
        }

        ColumnLayout {
            objectName: "captureEmptyState"
            visible: browserModel.count === 0
            Layout.fillWidth: true
            Layout.topMargin: 30
            Layout.bottomMargin: 30
            spacing: 8
            DazerorIcon {
                objectName: "emptyIcon"
                Layout.alignment: Qt.AlignHCenter
                name: "tray"
                size: 28
                color: Surface.colours.textTertiary
            }
            Text {
                objectName: "emptyTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "No captures yet today"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Surface.colours.textSecondary
            }
            Text {
                objectName: "emptyHint"
                Layout.alignment: Qt.AlignHCenter
                text: "Send a message and it'll appear here."
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
        }

        ListView {
            id: list
            objectName: "captureList"
            visible: browserModel.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 400)
            clip: true
            spacing: 6
            model: browserModel
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: list.contentHeight > list.height }
            delegate: CaptureBrowserRow {
                width: ListView.view.width - 12
                onRemoveRequested: browserModel.remove(index)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "doneButton"
                text: "Done"
                onClicked: sheet.done()
            }
        }
    }
}
