import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The right-hand end of a browser row: a pill, the "Tap to set up" hint, or
// the install column that follows the installer's record of the row's tag.
Item {
    id: column

    required property var row
    readonly property var sheet: row.sheet
    readonly property string rowID: row.rowID
    readonly property string trailing: row.trailing
    readonly property string view: row.installView
    readonly property bool installing: trailing === "installColumn"

    implicitWidth: 150
    implicitHeight: Math.max(24, shown.implicitHeight)

    ColumnLayout {
        id: shown
        anchors.right: parent.right
        anchors.top: parent.top
        width: parent.width
        spacing: 4

        ModelBrowserPill {
            objectName: "pill-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.trailing === "installedPill" || column.trailing === "activePill"
                     || (column.installing && column.view === "installed")
            word: column.trailing === "activePill" ? "Active" : "Installed"
            green: column.sheet.pillGreen
        }

        Rectangle {
            objectName: "setUpHint-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.trailing === "setUpHint"
            implicitWidth: hintRow.implicitWidth + 16
            implicitHeight: hintRow.implicitHeight + 8
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: Surface.colours.ink(0.15)
            RowLayout {
                id: hintRow
                anchors.centerIn: parent
                spacing: 4
                Label { text: "Tap to set up"; color: column.sheet.tertiaryColour; font.pixelSize: 11; font.weight: Font.DemiBold }
                DazerorIcon { name: "arrow.right"; size: 9; color: column.sheet.tertiaryColour }
            }
        }

        RowLayout {
            objectName: "busy-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.installing && (column.view === "starting" || column.view === "verifying")
            spacing: 6
            BusyIndicator { implicitWidth: 16; implicitHeight: 16; running: parent.visible }
            Label {
                objectName: "busyText-" + column.rowID
                text: column.view === "verifying" ? "verifying…" : "starting…"
                textFormat: Text.PlainText
                color: column.sheet.secondaryColour
                font.pixelSize: 11
            }
        }

        ColumnLayout {
            objectName: "download-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.installing && column.view === "downloading"
            spacing: 4
            ProgressBar {
                objectName: "progress-" + column.rowID
                Layout.preferredWidth: 140
                from: 0
                to: 100
                value: column.row.percent
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 6
                Label {
                    objectName: "percent-" + column.rowID
                    text: column.row.percentText
                    textFormat: Text.PlainText
                    color: column.sheet.secondaryColour
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                AbstractButton {
                    objectName: "cancel-" + column.rowID
                    implicitWidth: cancelLabel.implicitWidth
                    implicitHeight: cancelLabel.implicitHeight
                    background: null
                    contentItem: Label {
                        id: cancelLabel
                        text: "Cancel"
                        color: column.sheet.withOpacity(column.sheet.failureRed, 0.8)
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                    onClicked: column.row.browserRows.cancelInstall(column.rowID)
                }
            }
        }

        ColumnLayout {
            objectName: "failed-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.installing && column.view === "failed"
            spacing: 4
            Label {
                objectName: "failure-" + column.rowID
                Layout.maximumWidth: 140
                Layout.preferredWidth: 140
                text: column.row.failureMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                color: column.sheet.failureRed
                font.pixelSize: 10
            }
            Button {
                objectName: "retry-" + column.rowID
                Layout.alignment: Qt.AlignRight
                text: "Retry"
                font.pixelSize: 11
                onClicked: column.row.browserRows.startRowInstall(column.rowID)
            }
        }

        Label {
            objectName: "cancelled-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.installing && column.view === "cancelled"
            text: "cancelled"
            color: column.sheet.secondaryColour
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }

        ModelBrowserInstallButton {
            objectName: "install-" + column.rowID
            Layout.alignment: Qt.AlignRight
            visible: column.installing && (column.view === "installButton" || column.view === "cancelled")
            tint: column.sheet.browserCyan
            ToolTip.visible: hovered
            ToolTip.text: column.row.installTooltip
            onClicked: column.row.browserRows.startRowInstall(column.rowID)
        }
    }
}
