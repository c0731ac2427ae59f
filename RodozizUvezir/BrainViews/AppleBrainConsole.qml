import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The Brain Console, over the whole main canvas: the live brain page with a
// question box on the left; today's learned skills and the spend and savings
// table on the right; a close button in the corner. Each opening makes a new
// console with its own store, which polls the routing daemon while it is open.
Item {
    id: brainConsole
    objectName: "appleBrainConsole"

    property bool isOpen: true
    property QtObject chat: null
    // The poll pause and request limit, shorter only in tests.
    property int pollIntervalMs: 4000
    property int requestLimitMs: 4000
    readonly property alias consoleData: store
    readonly property alias asker: askModel
    readonly property Item page: brainPage.page
    readonly property QtObject bridge: brainPage.bridge

    readonly property int columnWidth: 360
    // The right column's scroll bar keeps this strip to itself.
    readonly property int scrollGutter: 12

    // As large as the canvas holding the console's layer.
    implicitWidth: parent && parent.parent ? parent.parent.width : 0
    implicitHeight: parent && parent.parent ? parent.parent.height : 0

    Surface.tone: Surface.Dark

    function close() { isOpen = false }

    BrainConsoleData {
        id: store
        intervalMs: brainConsole.pollIntervalMs
        requestLimitMs: brainConsole.requestLimitMs
    }

    BrainConsoleModel {
        id: askModel
        chat: brainConsole.chat
        data: store
    }

    Component.onCompleted: if (isOpen) store.start()
    Component.onDestruction: store.stop()
    // The layer fades the console out before it removes it: nothing polls meanwhile.
    onIsOpenChanged: if (isOpen) { if (!store.polling) store.start() } else store.stop()

    Rectangle {
        objectName: "consoleBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.92)
    }

    // Clicks and wheels stay in the console instead of reaching the canvas.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 34
        spacing: 22

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 14

            AppleBrainWebView {
                id: brainPage
                objectName: "consoleBrain"
                Layout.fillWidth: true
                Layout.fillHeight: true
                thoughts: store.liveThoughts
            }

            ColumnLayout {
                objectName: "askBox"
                Layout.fillWidth: true
                spacing: 8

                Rectangle {
                    objectName: "answerCard"
                    Layout.fillWidth: true
                    visible: askModel.lastAnswer !== ""
                    implicitHeight: answerColumn.implicitHeight + 24
                    radius: 12
                    color: Surface.colours.ink(0.05)
                    border.width: 1
                    border.color: Surface.colours.ink(0.10)

                    Column {
                        id: answerColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4

                        Text {
                            objectName: "answerAgent"
                            width: parent.width
                            text: askModel.lastAnsweringAgent.toUpperCase()
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            color: Surface.colours.cyan
                        }

                        // Selectable, and cut to eight lines; a huge reply is
                        // laid out only as far as those lines can reach.
                        TextEdit {
                            id: answerText
                            objectName: "answerText"
                            width: parent.width
                            height: Math.min(contentHeight, 8 * lineMetrics.height)
                            clip: true
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            text: askModel.lastAnswer.substring(0, 4000)
                            font.pixelSize: 12
                            color: Surface.colours.textPrimary
                            selectionColor: Surface.colours.accent
                            selectedTextColor: Surface.colours.onAccent
                            FontMetrics { id: lineMetrics; font: answerText.font }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    TextField {
                        id: questionField
                        objectName: "questionField"
                        Layout.fillWidth: true
                        placeholderText: "Ask the brain anything…"
                        placeholderTextColor: Surface.colours.textTertiary
                        text: askModel.question
                        onTextEdited: askModel.question = text
                        onAccepted: askModel.ask()
                        enabled: !askModel.asking
                        font.pixelSize: 13
                        color: Surface.colours.textPrimary
                        padding: 10
                        background: Rectangle {
                            radius: 10
                            color: Surface.colours.ink(0.06)
                            border.width: 1
                            border.color: Surface.colours.ink(0.14)
                        }
                    }

                    AbstractButton {
                        id: sendButton
                        objectName: "sendButton"
                        implicitWidth: 30
                        implicitHeight: 30
                        enabled: askModel.sendEnabled
                        focusPolicy: Qt.NoFocus
                        background: Item {}
                        onClicked: askModel.ask()
                        contentItem: Item {
                            DazerorIcon {
                                anchors.centerIn: parent
                                size: 22
                                name: askModel.asking ? "ellipsis" : "arrow.up.circle.fill"
                                color: askModel.asking ? Surface.colours.textSecondary : Surface.colours.accent
                                opacity: askModel.asking || sendButton.enabled ? 1 : 0.4
                            }
                        }
                    }
                }
            }
        }

        ListView {
            id: column
            objectName: "consoleColumn"
            Layout.preferredWidth: brainConsole.columnWidth
            Layout.fillHeight: true
            // Starts below the close button, so no row scrolls under it.
            Layout.topMargin: 26
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            model: store.savings
            readonly property int tableWidth: width - brainConsole.scrollGutter
            readonly property var widths: tableColumns.widths

            ScrollBar.vertical: ScrollBar {
                objectName: "consoleScrollBar"
                policy: ScrollBar.AlwaysOn
                width: brainConsole.scrollGutter - 4
            }

            header: Column {
                width: column.tableWidth
                spacing: 0

                BrainConsoleSection {
                    width: parent.width
                    title: "FRESHLY BAKED TODAY"
                    subtitle: "what each agent learned"
                }
                Item { width: 1; height: 8 }
                Text {
                    objectName: "noSkills"
                    visible: store.skillsCount === 0
                    width: parent.width
                    text: "nothing baked yet today — pick an agent → right-click → Meditate"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
                Column {
                    objectName: "skillLines"
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: store.skills
                        delegate: Row {
                            objectName: "skillLine"
                            required property var modelData
                            spacing: 8
                            DazerorIcon {
                                y: 2
                                size: 9
                                name: "sparkles"
                                color: Surface.colours.cyan
                            }
                            Text {
                                objectName: "skillAgent"
                                width: 78
                                text: BrainConsoleTexts.titleCased(modelData.agent)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Surface.colours.textPrimary
                            }
                            Text {
                                objectName: "skillText"
                                width: column.tableWidth - 78 - 9 - 16
                                text: modelData.skill
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: Surface.colours.textPrimary
                            }
                        }
                    }
                }
                Item { width: 1; height: 18 }
                BrainConsoleSection {
                    width: parent.width
                    title: "SPEND & SAVINGS"
                    subtitle: "per agent · per service"
                }
                Item { width: 1; height: 8 }
                Text {
                    objectName: "noTraffic"
                    visible: store.savingsCount === 0
                    width: parent.width
                    text: "no traffic routed yet — ask the brain a question above"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
                BrainConsoleTableLine {
                    objectName: "tableHeader"
                    visible: store.savingsCount > 0
                    width: parent.width
                    widths: column.widths
                    header: true
                    cells: ["AGENT", "SERVICE", "TOKENS", "SPENT", "SAVED"]
                }
                Item { width: 1; height: store.savingsCount > 0 ? 6 : 0 }
            }

            delegate: BrainConsoleTableLine {
                objectName: "savingsLine"
                required property var modelData
                width: column.tableWidth
                widths: column.widths
                serviceRole: BrainConsoleTexts.serviceTextRole(modelData.service)
                cells: [modelData.agent, modelData.service, modelData.tokensText,
                        BrainConsoleTexts.money(modelData.usdSpent), BrainConsoleTexts.money(modelData.usdSaved)]
            }

            footer: Column {
                objectName: "tableFooter"
                visible: store.savingsCount > 0
                width: column.tableWidth
                topPadding: 4
                spacing: 0

                Rectangle { width: parent.width; height: 1; color: Surface.colours.ink(0.10) }
                Item { width: 1; height: 4 }
                BrainConsoleTableLine {
                    objectName: "totalsLine"
                    width: parent.width
                    widths: column.widths
                    totals: true
                    cells: ["TOTAL", "", "", BrainConsoleTexts.money(store.totalSpent),
                            BrainConsoleTexts.money(store.totalSaved)]
                }
                Item { width: 1; height: 2 }
                Text {
                    objectName: "footnote"
                    width: parent.width
                    text: BrainConsoleTexts.footnote(store.savingsCount)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 9
                    color: Surface.colours.textTertiary
                }
            }
        }
    }

    // The number columns widen to their longest figure, the same on every line.
    QtObject {
        id: tableColumns
        readonly property var widths: {
            const rows = store.savings
            let tokens = "TOKENS", spent = BrainConsoleTexts.money(store.totalSpent),
                saved = BrainConsoleTexts.money(store.totalSaved)
            for (let i = 0; i < rows.length; ++i) {
                const row = rows[i]
                if (row.tokensText.length > tokens.length) tokens = row.tokensText
                const s = BrainConsoleTexts.money(row.usdSpent)
                if (s.length > spent.length) spent = s
                const v = BrainConsoleTexts.money(row.usdSaved)
                if (v.length > saved.length) saved = v
            }
            const room = (text) => Math.ceil(figures.advanceWidth(text)) + 4
            return [70, 70, Math.max(60, room(tokens)), Math.max(56, room(spent)), Math.max(56, room(saved))]
        }
    }
    // The totals' weight, the widest the figures are drawn in.
    FontMetrics {
        id: figures
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }

    AbstractButton {
        id: closeButton
        objectName: "consoleClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 24
        anchors.rightMargin: 24
        width: 34
        height: 34
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: "Close"
        onClicked: brainConsole.close()
        background: Rectangle {
            radius: width / 2
            color: Surface.colours.ink(0.10)
            border.width: 0.8
            border.color: Surface.colours.ink(0.18)
        }
        contentItem: Item {
            DazerorIcon {
                anchors.centerIn: parent
                size: 13
                name: "xmark"
                color: Surface.colours.ink(0.86)
            }
        }
    }
}
