import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// "Add a custom Ollama model": any tag of Ollama's library, pulled through the
// installer, with a panel that follows the record of the trimmed tag.
Rectangle {
    id: custom

    required property var sheet
    required property var browserRows
    readonly property var progress: browserRows.customProgress
    readonly property string panelView: progress.view !== undefined ? progress.view : ""

    width: 480
    implicitHeight: layout.implicitHeight + 40
    radius: 12
    color: Surface.colours.surfaceElevated
    border.width: 1
    border.color: Surface.colours.ink(0.08)

    Keys.onEscapePressed: custom.browserRows.customModelOpen = false

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Add a custom Ollama model"
                color: custom.sheet.primaryColour
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "customClose"
                implicitWidth: 18
                implicitHeight: 18
                background: null
                contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 16; color: custom.sheet.secondaryColour }
                onClicked: custom.browserRows.customModelOpen = false
            }
        }

        Label {
            Layout.fillWidth: true
            text: "Anything in Ollama's library — type the <font face=\"monospace\">ollama pull</font> identifier. "
                  + "Find names at " + custom.browserRows.libraryAddress + "."
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: custom.sheet.secondaryColour
            font.pixelSize: 11
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            TextField {
                id: field
                objectName: "customField"
                Layout.fillWidth: true
                placeholderText: "mistral-nemo:12b"
                text: custom.browserRows.customModelID
                font.family: "monospace"
                font.pixelSize: 13
                color: custom.sheet.primaryColour
                leftPadding: 10
                rightPadding: 10
                topPadding: 7
                bottomPadding: 7
                background: Rectangle {
                    radius: 7
                    color: Qt.rgba(0, 0, 0, 0.18)
                    border.width: 1
                    border.color: Surface.colours.ink(0.1)
                }
                onTextEdited: custom.browserRows.customModelID = text
                onAccepted: custom.browserRows.startCustomInstall()
            }
            ModelBrowserInstallButton {
                objectName: "customInstall"
                enabled: custom.browserRows.customInstallEnabled
                tint: custom.sheet.browserCyan
                onClicked: custom.browserRows.startCustomInstall()
            }
        }

        Rectangle {
            objectName: "customPanel"
            Layout.fillWidth: true
            visible: custom.panelView.length > 0
            implicitHeight: panel.implicitHeight + 24
            radius: 9
            color: Surface.colours.ink(0.03)
            border.width: 1
            border.color: custom.sheet.withOpacity(custom.sheet.browserCyan, 0.18)

            ColumnLayout {
                id: panel
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Label {
                    objectName: "customPanelID"
                    Layout.fillWidth: true
                    text: custom.progress.id !== undefined ? custom.progress.id : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: custom.sheet.primaryColour
                    font.family: "monospace"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                ProgressBar {
                    objectName: "customProgressBar"
                    Layout.fillWidth: true
                    visible: custom.panelView === "downloading"
                    from: 0
                    to: 100
                    value: custom.progress.percent !== undefined ? custom.progress.percent : 0
                }
                Label {
                    objectName: "customPercent"
                    visible: custom.panelView === "downloading"
                    text: custom.progress.percentText !== undefined ? custom.progress.percentText : ""
                    textFormat: Text.PlainText
                    color: custom.sheet.secondaryColour
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "customFailure"
                    Layout.fillWidth: true
                    visible: custom.panelView === "failed"
                    text: custom.progress.message !== undefined ? custom.progress.message : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    color: custom.sheet.failureRed
                    font.pixelSize: 10
                }
                Button {
                    objectName: "customRetry"
                    visible: custom.panelView === "failed"
                    text: "Retry"
                    font.pixelSize: 11
                    onClicked: custom.browserRows.startCustomInstall()
                }
                RowLayout {
                    objectName: "customInstalled"
                    visible: custom.panelView === "installed"
                    spacing: 6
                    DazerorIcon { name: "checkmark.circle.fill"; size: 11; color: custom.sheet.pillGreen }
                    Label {
                        text: "Installed — appears in the list once Ollama re-probes."
                        color: custom.sheet.secondaryColour
                        font.pixelSize: 11
                    }
                }
                BusyIndicator {
                    objectName: "customSpinner"
                    visible: custom.panelView === "spinner"
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
            }
        }
    }
}
