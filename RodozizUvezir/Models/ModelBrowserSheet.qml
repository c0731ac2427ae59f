import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// Every model the studio knows, in one list: which can be used now, what the
// others need, and an install column for missing local Ollama models. All
// decisions come from the row model; this view draws them and forwards clicks.
Rectangle {
    id: browserSheet

    property ModelCatalogService catalogService
    property ModelInstallerService installer
    property OllamaCatalogService ollamaCatalog
    property LMStudioCatalogService lmStudioCatalog
    readonly property alias rows: rowModel

    // The presenter closes the browserSheet.
    signal closeRequested()

    readonly property color browserCyan: Qt.rgba(0.024, 0.714, 0.831, 1)
    readonly property color primaryColour: Surface.colours.textPrimary
    readonly property color secondaryColour: Surface.colours.textSecondary
    readonly property color tertiaryColour: Surface.colours.textTertiary
    readonly property color pillGreen: Surface.colours.success
    readonly property color failureRed: Surface.colours.error
    readonly property color standardGray: Surface.colours.textSecondary

    function withOpacity(c, a) { return Surface.colours.alpha(c, a) }

    implicitWidth: 760
    implicitHeight: 640
    width: 760
    height: 640
    Surface.tone: Surface.Dark
    color: Surface.colours.surface
    clip: true

    ModelBrowserRows {
        id: rowModel
        objectName: "rows"
        catalogService: browserSheet.catalogService
        installer: browserSheet.installer
        ollamaCatalog: browserSheet.ollamaCatalog
        lmStudioCatalog: browserSheet.lmStudioCatalog
        onDismissRequested: browserSheet.closeRequested()
    }

    Component.onCompleted: {
        // Once the presenter has placed the sheet in its window.
        Qt.callLater(browserSheet.forceActiveFocus)
        rowModel.startAppearance()
    }

    // The cancel action; the custom-model sheet takes it first while open.
    focus: true
    Keys.onEscapePressed: browserSheet.closeRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10
            DazerorIcon { name: "gift.fill"; size: 14; color: browserSheet.browserCyan }
            Label {
                text: "Model browser"
                color: browserSheet.primaryColour
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "countLine"
                Layout.leftMargin: 4
                text: rowModel.countLine
                textFormat: Text.PlainText
                color: browserSheet.tertiaryColour
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "closeButton"
                implicitWidth: 20
                implicitHeight: 20
                contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 18; color: browserSheet.secondaryColour }
                background: null
                ToolTip.visible: hovered
                ToolTip.text: "Close"
                onClicked: browserSheet.closeRequested()
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: browserSheet.withOpacity(browserSheet.standardGray, 0.3) }

        // Runtime banner
        RowLayout {
            objectName: "runtimeBanner"
            visible: rowModel.bannerVisible
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10
            DazerorIcon { Layout.alignment: Qt.AlignTop; name: "info.circle"; size: 12; color: browserSheet.secondaryColour }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "bannerTitle"
                    text: rowModel.bannerTitle
                    textFormat: Text.PlainText
                    color: browserSheet.primaryColour
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    text: rowModel.bannerBodyStyled
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    color: browserSheet.secondaryColour
                    font.pixelSize: 10
                }
            }
            Button {
                objectName: "getOllama"
                Layout.alignment: Qt.AlignTop
                visible: rowModel.showsGetOllama
                text: "Get Ollama"
                highlighted: true
                font.pixelSize: 11
                onClicked: rowModel.getOllama()
            }
        }

        ListView {
            id: list
            objectName: "rowList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            topMargin: 20
            bottomMargin: 20
            leftMargin: 20
            rightMargin: 20
            model: rowModel
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: ModelBrowserRowView {
                width: list.width - list.leftMargin - list.rightMargin
                sheet: browserSheet
                browserRows: rowModel
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: browserSheet.withOpacity(browserSheet.standardGray, 0.3) }

        // Footer
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 10
            AbstractButton {
                objectName: "addCustomModel"
                implicitWidth: footerLabel.implicitWidth
                implicitHeight: footerLabel.implicitHeight
                background: null
                ToolTip.visible: hovered
                ToolTip.text: "Pull any Ollama-library model by name (e.g. mistral-nemo:12b)"
                contentItem: RowLayout {
                    id: footerLabel
                    spacing: 5
                    DazerorIcon { name: "plus.circle"; size: 10; color: browserSheet.browserCyan }
                    Label {
                        text: "Add a custom Ollama model name…"
                        color: Surface.colours.cyan
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
                onClicked: rowModel.customModelOpen = true
            }
            Item { Layout.fillWidth: true }
            Label {
                text: "Tap any greyed row to enable it in Setup"
                color: browserSheet.tertiaryColour
                font.pixelSize: 10
            }
        }
    }

    // The custom-model sheet, above the browser while it is open.
    Rectangle {
        objectName: "customSheetShade"
        anchors.fill: parent
        visible: rowModel.customModelOpen
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        CustomModelSheet {
            objectName: "customSheet"
            anchors.centerIn: parent
            sheet: browserSheet
            browserRows: rowModel
        }
    }
}
