import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import RodozizUvezir

// The Comfy Studio screen: a ComfyUI address, a checkpoint, the prompts and
// the sampler settings on the left, the last run's pictures on the right. It
// owns its studio model for as long as it lives; everything it shows comes
// from that model, and its three buttons only start the model's operations.
Item {
    id: view
    objectName: "workflowCanvasView"

    readonly property ComfyStudioModel studio: studioModel
    // Shown in a visible window: the moment a fresh model checks its server.
    readonly property bool shown: visible && Window.window !== null && Window.window.visible

    Surface.tone: Surface.Light
    implicitWidth: 1280
    implicitHeight: 800

    ComfyStudioModel {
        id: studioModel
        objectName: "comfyStudioModel"
    }

    onShownChanged: if (shown) studio.appeared()
    Component.onCompleted: if (shown) studio.appeared()

    function toneColour(tone) {
        const c = Surface.colours
        return tone === "green" ? c.green : tone === "orange" ? c.warning : tone === "red" ? c.red : c.textSecondary
    }
    function toneTextColour(tone) {
        const c = Surface.colours
        return tone === "green" ? c.success : tone === "orange" ? c.warning : tone === "red" ? c.error : c.textSecondary
    }

    component SectionCaption: Text {
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Surface.colours.textSecondary
    }

    component RowLabel: Text {
        textFormat: Text.PlainText
        Layout.preferredWidth: 70
        Layout.minimumWidth: 70
        font.pixelSize: 12
        color: Surface.colours.textPrimary
        elide: Text.ElideRight
    }

    // A stepper whose label is its value as a plain integer, between its
    // "−" and "+" buttons.
    component StepperButton: Rectangle {
        property bool pressed
        property string sign
        implicitWidth: 24
        implicitHeight: 24
        radius: 4
        color: pressed ? Surface.colours.ink(0.16) : Surface.colours.ink(0.07)
        Text {
            anchors.centerIn: parent
            text: parent.sign
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: parent.enabled ? Surface.colours.textPrimary : Surface.colours.textTertiary
        }
    }
    component Stepper: SpinBox {
        id: stepper
        property int labelWidth: 46
        editable: false
        font.pixelSize: 11
        font.family: "monospace"
        textFromValue: (value) => Number(value).toFixed(0)
        up.indicator: StepperButton {
            x: stepper.mirrored ? 0 : stepper.width - width
            height: stepper.height
            sign: "+"
            pressed: stepper.up.pressed
            enabled: stepper.value < stepper.to
        }
        down.indicator: StepperButton {
            x: stepper.mirrored ? stepper.width - width : 0
            height: stepper.height
            sign: "−"
            pressed: stepper.down.pressed
            enabled: stepper.value > stepper.from
        }
        background: Rectangle {
            implicitWidth: stepper.labelWidth + 48
            implicitHeight: 24
            radius: 4
            color: Surface.colours.surface
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }
        contentItem: Text {
            objectName: stepper.objectName + "Value"
            width: stepper.labelWidth
            text: stepper.textFromValue(stepper.value)
            textFormat: Text.PlainText
            font: stepper.font
            color: Surface.colours.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    component IconButton: ToolButton {
        id: iconButton
        property string symbol
        property string help
        display: AbstractButton.IconOnly
        ToolTip.text: help
        ToolTip.visible: hovered && help.length > 0
        ToolTip.delay: 600
        contentItem: Item {
            implicitWidth: 16
            implicitHeight: 16
            DazerorIcon {
                anchors.centerIn: parent
                name: iconButton.symbol
                size: 15
                color: Surface.colours.textPrimary
                opacity: iconButton.enabled ? 1 : 0.35
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.window
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Toolbar
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: toolbar.implicitHeight + 16
            color: Surface.colours.surface

            RowLayout {
                id: toolbar
                objectName: "toolbar"
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 10

                Row {
                    spacing: 6
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "slider.horizontal.3"
                        size: 15
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        objectName: "titleText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Comfy Studio")
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                    }
                }

                Rectangle {
                    id: chip
                    objectName: "statusChip"
                    readonly property color stateColour: view.toneColour(view.studio.chipTone)
                    Layout.maximumWidth: 420
                    implicitWidth: 8 + 7 + 5 + chipLabel.implicitWidth + 8
                    implicitHeight: chipLabel.implicitHeight + 6
                    radius: 5
                    color: Surface.colours.alpha(stateColour, 0.08)
                    border.width: 0.5
                    border.color: Surface.colours.alpha(stateColour, 0.32)
                    Rectangle {
                        objectName: "statusDot"
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: chip.stateColour
                    }
                    Text {
                        id: chipLabel
                        objectName: "statusChipText"
                        x: 8 + 7 + 5
                        y: 3
                        width: chip.width - x - 8
                        text: view.studio.chipText
                        font.pixelSize: 11
                        color: view.toneTextColour(view.studio.chipTone)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        wrapMode: Text.NoWrap
                        textFormat: Text.PlainText
                    }
                }

                Text {
                    objectName: "promptIdText"
                    visible: view.studio.currentPromptID !== null && view.studio.currentPromptID !== undefined
                    text: visible ? view.studio.currentPromptID : ""
                    Layout.maximumWidth: 300
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: Surface.colours.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }

                Item { Layout.fillWidth: true }

                IconButton {
                    objectName: "refreshButton"
                    symbol: "arrow.clockwise"
                    help: qsTr("Refresh ComfyUI models and queue status")
                    enabled: !view.studio.isRunning
                    onClicked: view.studio.startProbe()
                }
                IconButton {
                    objectName: "interruptButton"
                    symbol: "stop.fill"
                    help: qsTr("Interrupt the current ComfyUI run")
                    enabled: view.studio.isRunning
                    onClicked: view.studio.startStop()
                }
                Button {
                    id: generateButton
                    objectName: "generateButton"
                    enabled: !view.studio.isRunning
                    leftPadding: 12
                    rightPadding: 12
                    onClicked: view.studio.startGenerate()
                    contentItem: Row {
                        spacing: 6
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "play.fill"
                            size: 11
                            color: Surface.colours.onAccent
                        }
                        Text {
                            objectName: "generateLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.studio.isRunning ? qsTr("Running") : qsTr("Generate")
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Surface.colours.onAccent
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 26
                        radius: 6
                        color: Surface.colours.accent
                        opacity: generateButton.enabled ? (generateButton.down ? 0.85 : 1) : 0.55
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Surface.colours.border }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Settings column
            ScrollView {
                id: settingsScroll
                objectName: "settingsPanel"
                Layout.preferredWidth: 360
                Layout.fillHeight: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                background: Rectangle { color: Surface.colours.window }

                ColumnLayout {
                    x: 16
                    width: settingsScroll.availableWidth - 32
                    spacing: 16

                    Item { implicitHeight: 0 }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        SectionCaption { text: qsTr("Server") }
                        TextField {
                            objectName: "urlField"
                            Layout.fillWidth: true
                            placeholderText: "http://127.0.0.1:8188"
                            font.pixelSize: 12
                            font.family: "monospace"
                            color: Surface.colours.textPrimary
                            placeholderTextColor: Surface.colours.textSecondary
                            text: view.studio.baseURLString
                            onTextEdited: view.studio.baseURLString = text
                        }
                        ComboBox {
                            id: checkpointMenu
                            objectName: "checkpointMenu"
                            Layout.fillWidth: true
                            font.pixelSize: 12
                            model: view.studio.checkpointChoices
                            currentIndex: view.studio.checkpointChoice
                            onActivated: (index) => {
                                view.studio.chooseCheckpoint(index)
                                currentIndex = Qt.binding(() => view.studio.checkpointChoice)
                            }
                            // Names come from the server: shown as text, never as markup.
                            contentItem: Text {
                                objectName: "checkpointMenuText"
                                leftPadding: 8
                                rightPadding: checkpointMenu.indicator.width + checkpointMenu.spacing
                                verticalAlignment: Text.AlignVCenter
                                text: checkpointMenu.displayText
                                textFormat: Text.PlainText
                                font: checkpointMenu.font
                                color: Surface.colours.textPrimary
                                elide: Text.ElideRight
                            }
                            delegate: ItemDelegate {
                                id: checkpointEntry
                                objectName: "checkpointEntry"
                                required property var modelData
                                required property int index
                                width: ListView.view ? ListView.view.width : implicitWidth
                                text: modelData
                                font: checkpointMenu.font
                                highlighted: checkpointMenu.highlightedIndex === index
                                contentItem: Text {
                                    objectName: "checkpointEntryText"
                                    text: checkpointEntry.text
                                    textFormat: Text.PlainText
                                    font: checkpointEntry.font
                                    color: Surface.colours.textPrimary
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        SectionCaption { text: qsTr("Prompt") }
                        Repeater {
                            model: [
                                { name: "promptEditor", minimum: 110, negative: false },
                                { name: "negativeEditor", minimum: 70, negative: true }
                            ]
                            delegate: Rectangle {
                                id: editorFrame
                                required property var modelData
                                Layout.fillWidth: true
                                // A long prompt scrolls inside its editor.
                                Layout.preferredHeight: modelData.minimum
                                radius: 6
                                color: Surface.colours.surface
                                ScrollView {
                                    anchors.fill: parent
                                    TextArea {
                                        objectName: editorFrame.modelData.name
                                        padding: 6
                                        wrapMode: TextEdit.Wrap
                                        font.pixelSize: 12
                                        color: Surface.colours.textPrimary
                                        background: null
                                        text: editorFrame.modelData.negative ? view.studio.negativePrompt
                                                                             : view.studio.prompt
                                        textFormat: TextEdit.PlainText
                                        onTextChanged: {
                                            if (editorFrame.modelData.negative)
                                                view.studio.negativePrompt = text
                                            else
                                                view.studio.prompt = text
                                        }
                                    }
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        SectionCaption { text: qsTr("Generation") }

                        RowLayout {
                            spacing: 6
                            RowLabel { text: qsTr("Size") }
                            Stepper {
                                objectName: "widthStepper"
                                from: 64; to: 2048; stepSize: 64
                                value: view.studio.width
                                onValueModified: view.studio.width = value
                            }
                            Text { text: "×"; font.pixelSize: 12; color: Surface.colours.textSecondary }
                            Stepper {
                                objectName: "heightStepper"
                                from: 64; to: 2048; stepSize: 64
                                value: view.studio.height
                                onValueModified: view.studio.height = value
                            }
                        }
                        RowLayout {
                            spacing: 6
                            RowLabel { text: qsTr("Steps") }
                            Stepper {
                                objectName: "stepsStepper"
                                from: 1; to: 80; stepSize: 1
                                value: view.studio.steps
                                onValueModified: view.studio.steps = value
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            RowLabel { text: qsTr("CFG") }
                            Slider {
                                objectName: "cfgSlider"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 80
                                Layout.preferredWidth: 160
                                from: 1.0; to: 16.0; stepSize: 0.5
                                snapMode: Slider.SnapAlways
                                value: view.studio.cfg
                                onMoved: view.studio.cfg = value
                            }
                            Text {
                                objectName: "cfgValue"
                                Layout.preferredWidth: 34
                                horizontalAlignment: Text.AlignRight
                                text: Number(view.studio.cfg).toFixed(1)
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.family: "monospace"
                                color: Surface.colours.textPrimary
                            }
                        }
                        Repeater {
                            model: [
                                { label: qsTr("Sampler"), name: "samplerMenu", scheduler: false },
                                { label: qsTr("Scheduler"), name: "schedulerMenu", scheduler: true }
                            ]
                            delegate: RowLayout {
                                id: optionRow
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 6
                                RowLabel { text: optionRow.modelData.label }
                                ComboBox {
                                    id: optionMenu
                                    objectName: optionRow.modelData.name
                                    readonly property var options: optionRow.modelData.scheduler
                                                                   ? view.studio.schedulers : view.studio.samplers
                                    readonly property string chosen: optionRow.modelData.scheduler
                                                                     ? view.studio.scheduler : view.studio.sampler
                                    Layout.fillWidth: true
                                    font.pixelSize: 12
                                    model: options
                                    currentIndex: options.indexOf(chosen)
                                    displayText: chosen
                                    onActivated: (index) => {
                                        if (optionRow.modelData.scheduler)
                                            view.studio.scheduler = options[index]
                                        else
                                            view.studio.sampler = options[index]
                                        currentIndex = Qt.binding(() => options.indexOf(chosen))
                                    }
                                    contentItem: Text {
                                        leftPadding: 8
                                        rightPadding: optionMenu.indicator.width + optionMenu.spacing
                                        verticalAlignment: Text.AlignVCenter
                                        text: optionMenu.displayText
                                        textFormat: Text.PlainText
                                        font: optionMenu.font
                                        color: Surface.colours.textPrimary
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                        Switch {
                            id: randomToggle
                            objectName: "randomSeedToggle"
                            text: qsTr("Random seed")
                            font.pixelSize: 12
                            checked: view.studio.randomizeSeed
                            onToggled: view.studio.randomizeSeed = checked
                            contentItem: Text {
                                leftPadding: randomToggle.indicator.width + randomToggle.spacing
                                verticalAlignment: Text.AlignVCenter
                                text: randomToggle.text
                                textFormat: Text.PlainText
                                font: randomToggle.font
                                color: Surface.colours.textPrimary
                            }
                        }
                        RowLayout {
                            spacing: 6
                            RowLabel { text: qsTr("Seed") }
                            Stepper {
                                objectName: "seedStepper"
                                visible: !view.studio.randomizeSeed
                                labelWidth: 90
                                from: 0; to: 2147483647; stepSize: 1
                                value: view.studio.seed
                                onValueModified: view.studio.seed = value
                            }
                            Text {
                                objectName: "seedText"
                                visible: view.studio.randomizeSeed
                                text: Number(view.studio.seed).toFixed(0)
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.family: "monospace"
                                color: Surface.colours.textSecondary
                            }
                        }
                    }

                    Item { implicitHeight: 0 }
                }
            }

            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Surface.colours.border }

            // Output panel
            Rectangle {
                id: outputPanel
                objectName: "outputPanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Surface.colours.surfaceElevated

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 10
                        SectionCaption {
                            objectName: "outputsHeader"
                            text: qsTr("Outputs")
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "historySummary"
                            visible: view.studio.rawHistorySummary.length > 0
                            Layout.maximumWidth: outputPanel.width * 0.7
                            text: view.studio.rawHistorySummary
                            font.pixelSize: 9
                            font.family: "monospace"
                            color: Surface.colours.textSecondary
                            maximumLineCount: 2
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }

                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Surface.colours.border }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        Column {
                            objectName: "emptyOutput"
                            visible: view.studio.imageCards.length === 0
                            anchors.centerIn: parent
                            width: Math.min(parent.width - 32, 420)
                            spacing: 10
                            DazerorIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "photo.on.rectangle.angled"
                                size: 38
                                color: Surface.colours.textSecondary
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("Generated images appear here")
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: Surface.colours.textPrimary
                                wrapMode: Text.Wrap
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("Start ComfyUI on port 8188, refresh models, choose a checkpoint, then generate.")
                                font.pixelSize: 11
                                color: Surface.colours.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }

                        GridView {
                            id: grid
                            objectName: "outputGrid"
                            // Each cell holds its card and the 14-point gap after it, so
                            // the trailing margins leave only the rest of the inset.
                            readonly property int columns: Math.max(1, Math.floor((width - 18) / (260 + 14)))
                            readonly property real cardWidth: Math.floor((width - 18) / columns) - 14
                            visible: view.studio.imageCards.length > 0
                            anchors.fill: parent
                            leftMargin: 16
                            rightMargin: 2
                            topMargin: 16
                            bottomMargin: 2
                            clip: true
                            cellWidth: cardWidth + 14
                            cellHeight: cardWidth + 20 + 38 + 14
                            model: view.studio.imageCards
                            // No current card: a view keeps its current one alive, picture
                            // and all, and makes the first one current with each new run.
                            currentIndex: -1
                            onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1
                            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                            delegate: Rectangle {
                                id: card
                                objectName: "outputCard"
                                required property var modelData
                                required property int index
                                width: grid.cardWidth
                                height: grid.cardWidth + 20 + 38
                                radius: 8
                                color: Surface.colours.window
                                border.width: 0.5
                                border.color: Surface.colours.ink(0.08)
                                // The studio holds the pictures of the cards in view; one
                                // that comes back into view is fetched again.
                                Component.onCompleted: view.studio.showPicture(modelData.id)
                                Component.onDestruction: view.studio.hidePicture(modelData.id)

                                Rectangle {
                                    id: pictureFrame
                                    x: 10
                                    y: 10
                                    width: card.width - 20
                                    height: width
                                    radius: 6
                                    clip: true
                                    color: card.modelData.hasImage ? Surface.colours.ink(0.05) : Surface.colours.ink(0.12)
                                    Image {
                                        objectName: "cardPicture"
                                        visible: card.modelData.hasImage
                                        anchors.fill: parent
                                        fillMode: Image.PreserveAspectFit
                                        asynchronous: true
                                        cache: false
                                        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                                        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                                        source: card.modelData.hasImage && view.studio.pictureRevision >= 0
                                                ? view.studio.pictureSource(card.modelData.id) : ""
                                    }
                                    DazerorIcon {
                                        objectName: "cardPlaceholder"
                                        visible: !card.modelData.hasImage
                                        anchors.centerIn: parent
                                        name: "photo"
                                        size: 28
                                        color: Surface.colours.textSecondary
                                    }
                                }

                                RowLayout {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.top: pictureFrame.bottom
                                    anchors.margins: 10
                                    anchors.topMargin: 8
                                    spacing: 6
                                    Column {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            objectName: "cardName"
                                            width: parent.width
                                            text: card.modelData.filename
                                            font.pixelSize: 11
                                            font.weight: Font.Medium
                                            color: Surface.colours.textPrimary
                                            elide: Text.ElideMiddle
                                            maximumLineCount: 1
                                            textFormat: Text.PlainText
                                        }
                                        Text {
                                            objectName: "cardCaption"
                                            width: parent.width
                                            text: card.modelData.caption
                                            font.pixelSize: 9
                                            font.family: "monospace"
                                            color: Surface.colours.textSecondary
                                            elide: Text.ElideRight
                                            textFormat: Text.PlainText
                                        }
                                    }
                                    IconButton {
                                        objectName: "openButton"
                                        symbol: "arrow.up.right.square"
                                        help: qsTr("Open ComfyUI /view URL")
                                        flat: true
                                        onClicked: view.studio.openImage(card.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
