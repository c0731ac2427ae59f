import QtQuick
import QtQuick.Templates as T
import RodozizUvezir

// The brain stage: up to three local brains for this machine's memory, the
// install of the one picked, or a skip to cloud keys. Every rule is the
// model's; this draws it and forwards presses. The stage ends only through
// the stored choice.
Item {
    id: view
    objectName: "chooseBrainView"

    readonly property BrainChooserModel model: chooser
    readonly property color purple: Qt.rgba(0.61, 0.44, 0.94, 1)
    // The primary button's fill: the purple deepened so white reads on it at 4.5:1.
    readonly property color purpleFill: Qt.rgba(0.48, 0.30, 0.85, 1)
    readonly property color orange: Surface.colours.warning
    readonly property color green: Surface.colours.success

    Surface.tone: Surface.Dark

    BrainChooserModel {
        id: chooser
    }

    Component.onCompleted: chooser.appeared()
    onVisibleChanged: if (visible) chooser.appeared()

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Qt.rgba(0.10, 0.14, 0.22, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.05, 0.06, 0.10, 1) }
        }
    }

    // A chip-shaped orange button: "Get Ollama →", "Pick again".
    component OrangeChip: DazerorPress {
        id: chip
        property string label
        property real verticalInset: 6
        implicitWidth: chipText.implicitWidth + 20
        implicitHeight: chipText.implicitHeight + 2 * verticalInset
        background: Rectangle {
            radius: 6
            color: Surface.colours.alpha(view.orange, 0.18)
            border.width: 1
            border.color: Surface.colours.alpha(view.orange, 0.5)
        }
        contentItem: Item {
            Text {
                id: chipText
                objectName: chip.objectName + "Text"
                anchors.centerIn: parent
                text: chip.label
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: view.orange
            }
        }
    }

    component LinkText: T.AbstractButton {
        id: link
        property string label
        property int pixelSize: 11
        implicitWidth: linkText.implicitWidth
        implicitHeight: linkText.implicitHeight
        focusPolicy: Qt.NoFocus
        contentItem: Text {
            id: linkText
            objectName: link.objectName + "Text"
            text: link.label
            textFormat: Text.PlainText
            font.pixelSize: link.pixelSize
            font.underline: true
            color: Surface.colours.textTertiary
        }
    }

    // The two cards' frame: centred, dark, with a soft shadow below.
    component CardFrame: Item {
        id: frame
        default property alias content: inner.data
        property real inset: 32
        property real maximumWidth: 880
        width: Math.min(view.width - 48, maximumWidth)
        height: inner.childrenRect.height + 2 * inset
        anchors.centerIn: parent

        Rectangle {
            x: 0
            y: 20
            width: parent.width
            height: parent.height
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.55)
            border.width: 1
            border.color: Surface.colours.ink(0.08)
        }
        Item {
            id: inner
            x: frame.inset
            y: frame.inset
            width: frame.width - 2 * frame.inset
        }
    }

    CardFrame {
        id: pickerCard
        objectName: "pickerCard"
        visible: chooser.phase === "picker"
        inset: 32
        maximumWidth: 880

        Column {
            width: parent.width
            spacing: 18

            Column {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "pickerEyebrow"
                    text: "DAZEROR · CHOOSE YOUR BRAIN"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2.5
                    color: Surface.colours.textSecondary
                }
                Text {
                    text: qsTr("Pick a local AI brain.")
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "hardwareSummary"
                    width: Math.min(parent.width, 720)
                    wrapMode: Text.Wrap
                    text: chooser.hardwareSummary
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }

            Rectangle {
                objectName: "ollamaGate"
                visible: !chooser.ollamaAvailable
                width: parent.width
                height: gateRow.implicitHeight + 24
                radius: 10
                color: Surface.colours.alpha(view.orange, 0.06)
                border.width: 1
                border.color: Surface.colours.alpha(view.orange, 0.25)

                Row {
                    id: gateRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    DazerorIcon {
                        name: "exclamationmark.triangle.fill"
                        size: 16
                        color: view.orange
                    }
                    Column {
                        width: gateRow.width - 26 - getOllama.width - 10
                        spacing: 3
                        Text {
                            objectName: "gateTitle"
                            text: qsTr("Ollama isn't running")
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            objectName: "gateBody"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("RodozizUvezir uses Ollama to run local brains. Install + start it, then come back. Skip for now if you'd rather use a cloud key.")
                            font.pixelSize: 10
                            color: Surface.colours.textSecondary
                        }
                    }
                    OrangeChip {
                        id: getOllama
                        objectName: "getOllama"
                        anchors.verticalCenter: parent.verticalCenter
                        label: qsTr("Get Ollama →")
                        verticalInset: 6
                        onClicked: chooser.openOllamaDownload()
                    }
                }
            }

            Text {
                objectName: "emptyCatalog"
                visible: chooser.catalogEmpty
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("No brain starters available in the catalog. Skip for now — you can pick one in Setup.")
                font.pixelSize: 11
                color: view.orange
            }

            Row {
                id: cardRow
                objectName: "cardRow"
                visible: !chooser.catalogEmpty
                width: parent.width
                spacing: 12
                readonly property int count: chooser.cards.length
                readonly property real cardWidth: count > 0 ? (width - spacing * (count - 1)) / count : 0
                readonly property real tallest: {
                    let most = 240
                    for (let i = 0; i < cardRepeater.count; ++i) {
                        const card = cardRepeater.itemAt(i)
                        if (card)
                            most = Math.max(most, card.contentHeight)
                    }
                    return most
                }

                Repeater {
                    id: cardRepeater
                    model: chooser.cards
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        required property int index
                        readonly property bool primary: modelData.primary
                        // The other cards' label in the tertiary grey, which reads at 4.5:1 where
                        // a faint white would not.
                        readonly property color accent: primary ? view.purple : Surface.colours.textTertiary
                        readonly property real contentHeight: cardColumn.implicitHeight + 32
                        objectName: "starterCard" + index
                        width: cardRow.cardWidth
                        height: cardRow.tallest
                        radius: 14
                        color: Surface.colours.ink(primary ? 0.08 : 0.04)
                        border.width: 1
                        border.color: primary ? Surface.colours.alpha(view.purple, 0.6) : Surface.colours.ink(0.10)

                        Column {
                            id: cardColumn
                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 10
                            Text {
                                objectName: "cardLabel"
                                text: card.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: 9
                                font.bold: true
                                font.letterSpacing: 1.8
                                color: card.accent
                            }
                            Text {
                                objectName: "cardName"
                                width: parent.width
                                text: card.modelData.displayName
                                textFormat: Text.PlainText
                                font.pixelSize: 17
                                font.weight: Font.DemiBold
                                color: Surface.colours.textPrimary
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "cardBlurb"
                                width: parent.width
                                text: card.modelData.blurb
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Surface.colours.textSecondary
                                wrapMode: Text.Wrap
                                maximumLineCount: 4
                                elide: Text.ElideRight
                            }
                            Row {
                                spacing: 5
                                DazerorIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "internaldrive"
                                    size: 9
                                    color: Surface.colours.textTertiary
                                }
                                Text {
                                    objectName: "cardSummary"
                                    text: card.modelData.summary
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    color: Surface.colours.textTertiary
                                }
                            }
                            // The server already has it: no download.
                            Row {
                                visible: card.modelData.installed
                                spacing: 5
                                DazerorIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "checkmark.circle.fill"
                                    size: 11
                                    color: Surface.colours.success
                                }
                                Text {
                                    objectName: "cardInstalledNote"
                                    text: card.modelData.note
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Surface.colours.success
                                }
                            }
                            DazerorPress {
                                id: installButton
                                objectName: "installButton"
                                width: parent.width
                                implicitHeight: buttonText.implicitHeight + 18
                                enabled: chooser.ollamaAvailable || card.modelData.installed
                                opacity: enabled ? 1 : 0.45
                                onClicked: chooser.selectStarter(card.index)
                                background: Rectangle {
                                    radius: 8
                                    color: card.primary ? view.purpleFill : Surface.colours.ink(0.08)
                                    border.width: card.primary ? 0 : 1
                                    border.color: Surface.colours.ink(0.16)
                                }
                                contentItem: Item {
                                    Text {
                                        id: buttonText
                                        objectName: "installButtonText"
                                        x: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: card.modelData.buttonText
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        color: card.primary ? "white" : Surface.colours.textPrimary
                                    }
                                    DazerorIcon {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: card.modelData.installed ? "arrow.right.circle.fill" : "arrow.down.circle.fill"
                                        size: 12
                                        color: card.primary ? "white" : Surface.colours.textPrimary
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: Math.max(skipLink.implicitHeight, probedText.implicitHeight) + 4
                LinkText {
                    id: skipLink
                    objectName: "skipLink"
                    y: 4
                    label: qsTr("Skip — I'll use a cloud key in Setup →")
                    onClicked: chooser.skip()
                }
                Text {
                    id: probedText
                    objectName: "lastProbeText"
                    anchors.right: parent.right
                    anchors.verticalCenter: skipLink.verticalCenter
                    visible: text.length > 0
                    text: chooser.lastProbeText
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: Surface.colours.textTertiary
                }
            }
        }
    }

    CardFrame {
        id: installingCard
        objectName: "installingCard"
        visible: chooser.phase === "installing"
        inset: 36
        maximumWidth: 640

        Column {
            width: parent.width
            spacing: 22

            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: "DAZEROR · SETTING UP YOUR BRAIN"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2.5
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "installingName"
                    width: parent.width
                    text: chooser.displayName
                    textFormat: Text.PlainText
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "stateLabel"
                    text: chooser.stateLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }

            Column {
                width: parent.width
                spacing: 8
                Rectangle {
                    objectName: "progressTrack"
                    width: parent.width
                    height: 4
                    radius: 2
                    color: Surface.colours.ink(0.10)
                    Rectangle {
                        objectName: "progressFill"
                        width: parent.width * Math.min(Math.max(chooser.percent, 0), 100) / 100
                        height: parent.height
                        radius: 2
                        color: view.purple
                    }
                }
                Item {
                    width: parent.width
                    height: bytesText.implicitHeight
                    Text {
                        id: bytesText
                        objectName: "bytesLine"
                        text: chooser.bytesLine
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        objectName: "percentText"
                        anchors.right: parent.right
                        text: chooser.percentText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Surface.colours.textPrimary
                    }
                }
            }

            Text {
                objectName: "lastLogLine"
                visible: text.length > 0
                width: parent.width
                text: chooser.lastLogLine
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.family: "monospace"
                color: Surface.colours.textTertiary
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }

            Loader {
                objectName: "completePillSlot"
                width: parent.width
                active: chooser.installState === "complete"
                visible: active
                sourceComponent: Rectangle {
                    objectName: "completePill"
                    width: parent ? parent.width : 0
                    height: pillRow.implicitHeight + 24
                    radius: 10
                    color: Surface.colours.alpha(view.green, 0.10)
                    border.width: 1
                    border.color: Surface.colours.alpha(view.green, 0.35)
                    Component.onCompleted: chooser.pillShown()
                    Row {
                        id: pillRow
                        x: 12
                        y: 12
                        spacing: 10
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "checkmark.circle.fill"
                            size: 18
                            color: view.green
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Brain installed. Heading to Setup…")
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Surface.colours.textPrimary
                        }
                    }
                }
            }

            Rectangle {
                objectName: "failedRow"
                visible: chooser.installState === "failed"
                width: parent.width
                height: failedContent.implicitHeight + 24
                radius: 10
                color: Surface.colours.alpha(view.orange, 0.06)
                border.width: 1
                border.color: Surface.colours.alpha(view.orange, 0.25)
                Row {
                    id: failedContent
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    DazerorIcon {
                        name: "exclamationmark.octagon.fill"
                        size: 16
                        color: view.orange
                    }
                    Column {
                        width: failedContent.width - 26 - failedActions.width - 10
                        spacing: 3
                        Text {
                            objectName: "failureTitle"
                            text: chooser.programMissing ? qsTr("The `ollama` program is missing")
                                                         : qsTr("Install failed")
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            objectName: "failureMessage"
                            width: parent.width
                            text: chooser.failureMessage
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: Surface.colours.textSecondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                    }
                    Column {
                        id: failedActions
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        // Without the program no brain downloads: go on with the server's own.
                        OrangeChip {
                            objectName: "continueWithServerModels"
                            visible: chooser.programMissing && chooser.serverModelCount > 0
                            label: chooser.serverModelCount === 1 ? qsTr("Go on with the model already here")
                                                                  : qsTr("Go on with the %1 models already here")
                                                                        .arg(chooser.serverModelCount)
                            verticalInset: 5
                            onClicked: chooser.continueWithServerModels()
                        }
                        OrangeChip {
                            id: pickAgain
                            objectName: "pickAgain"
                            label: qsTr("Pick again")
                            verticalInset: 5
                            onClicked: chooser.pickAgain()
                        }
                    }
                }
            }

            LinkText {
                objectName: "cancelLink"
                label: qsTr("Cancel and pick a different brain")
                onClicked: chooser.cancelInstall()
            }
        }
    }
}
