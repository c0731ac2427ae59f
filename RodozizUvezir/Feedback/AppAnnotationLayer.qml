import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// A transparent layer over the whole window: while annotate mode is on it
// shows the pinned notes and turns clicks below the top band into new ones;
// whenever the revision loop is under way or has ended, its banner shows
// at the trailing end of the window's menu bar. Clicks pass through to the screens below
// except on the catcher, the pins and the banner.
Item {
    id: annotationLayer
    objectName: "appAnnotationLayer"

    readonly property AnnotationLayerController controller: layerController

    AnnotationLayerController {
        id: layerController
        objectName: "annotationLayerController"
        store: AppAnnotationStore
        editor: SourceEditorService
        apply: DazerorApplyService
        layerWidth: annotationLayer.width
        layerHeight: annotationLayer.height
    }

    readonly property color claudeTint: Surface.colours.alpha(Surface.colours.pink, 0.85)
    function routeTint(route) {
        return layerController.isORoute(route) ? layerController.oRouteColour() : claudeTint
    }

    // The click catcher: everything below the top band.
    Rectangle {
        objectName: "annotationCatcher"
        visible: layerController.catcherVisible
        y: layerController.topSafeZone
        width: annotationLayer.width
        height: Math.max(annotationLayer.height - layerController.topSafeZone, 0)
        color: Surface.colours.alpha(Surface.colours.pink, 0.04)

        MouseArea {
            anchors.fill: parent
            onClicked: mouse => layerController.placeAt(mouse.x, mouse.y)
        }
    }

    Repeater {
        objectName: "annotationPins"
        model: layerController.pinsVisible ? AppAnnotationStore.annotations : []

        delegate: Item {
            id: pin
            objectName: "annotationPin"
            required property var modelData
            x: modelData.x * annotationLayer.width - width / 2
            y: modelData.y * annotationLayer.height - height / 2
            width: 18
            height: 18

            Rectangle {
                objectName: "pinShadow"
                y: 1
                width: 18
                height: 18
                radius: 9
                color: Qt.rgba(0, 0, 0, 0.4)
            }
            Rectangle {
                objectName: "pinDisc"
                width: 18
                height: 18
                radius: 9
                color: annotationLayer.routeTint(pin.modelData.routedTo)
                DazerorIcon {
                    anchors.centerIn: parent
                    name: layerController.routeSymbol(pin.modelData.routedTo)
                    size: 9
                    color: Qt.rgba(1, 1, 1, 1)
                }
            }
            MouseArea {
                id: pinArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: layerController.openPin(pin.modelData.id)
            }
            ToolTip.visible: pinArea.containsMouse
            ToolTip.delay: 400
            ToolTip.text: layerController.tooltip(pin.modelData.body, pin.modelData.routedTo)
        }
    }

    // The spot of a note not yet saved.
    Canvas {
        objectName: "stagedRing"
        visible: layerController.presented === AnnotationLayerController.Staged
        width: 18
        height: 18
        x: layerController.presentedNote.x * annotationLayer.width - 9
        y: layerController.presentedNote.y * annotationLayer.height - 9
        property color stroke: Surface.colours.alpha(Surface.colours.pink, 0.5)
        onStrokeChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = stroke
            ctx.lineWidth = 1.5
            ctx.setLineDash([2, 2])
            ctx.beginPath()
            ctx.arc(9, 9, 8, 0, 2 * Math.PI)
            ctx.stroke()
        }
    }

    // Where the window keeps a menu bar above its content, the banner stands
    // at that bar's trailing end, which holds no control; only a window
    // without that room has it near the content's top right corner.
    readonly property Item windowRoot: Window.window && Window.window.contentItem
                                       ? Window.window.contentItem.parent : null
    readonly property real menuBarHeight: windowRoot !== null ? Window.window.contentItem.y : 0
    readonly property bool bannerInMenuBar: windowRoot !== null && menuBarHeight >= banner.height + 4

    Rectangle {
        id: banner
        objectName: "statusBanner"
        Surface.tone: Surface.Dark
        visible: layerController.bannerVisible
        parent: annotationLayer.bannerInMenuBar ? annotationLayer.windowRoot : annotationLayer
        z: annotationLayer.bannerInMenuBar ? 3 : 0
        x: annotationLayer.bannerInMenuBar ? parent.width - 16 - width : annotationLayer.width - 200 - width / 2
        y: annotationLayer.bannerInMenuBar ? (annotationLayer.menuBarHeight - height) / 2 : 24 - height / 2
        width: Math.min(bannerRow.implicitWidth + 20, 380)
        height: bannerRow.implicitHeight + 12
        radius: 8
        // Opaque, so the banner's texts read the same over any screen.
        color: Surface.colours.surface
        border.width: 1
        border.color: Surface.colours.ink(0.12)

        // The banner covers what lies beneath it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        RowLayout {
            id: bannerRow
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 360)
            spacing: 6
            BusyIndicator {
                visible: layerController.bannerBusy
                running: visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            DazerorIcon {
                visible: layerController.bannerSymbol !== ""
                name: layerController.bannerSymbol
                size: 13
                color: Surface.colours[layerController.bannerTextRole]
            }
            Text {
                objectName: "bannerText"
                text: layerController.bannerText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours[layerController.bannerTextRole]
                wrapMode: Text.Wrap
                maximumLineCount: layerController.bannerMaxLines
                elide: Text.ElideRight
                Layout.maximumWidth: 330
            }
        }
    }

    Popup {
        id: editorPopup
        objectName: "annotationEditor"
        Surface.tone: Surface.Dark
        parent: annotationLayer
        x: (annotationLayer.width - width) / 2
        y: (annotationLayer.height - height) / 2
        width: 380
        padding: 14
        focus: true
        closePolicy: Popup.CloseOnEscape
        visible: layerController.presented !== AnnotationLayerController.None
        onClosed: layerController.cancel()
        onOpened: draftArea.forceActiveFocus()

        background: Rectangle {
            color: Surface.colours.surface
            radius: 10
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }

        contentItem: ColumnLayout {
            spacing: 10

            RowLayout {
                spacing: 6
                DazerorIcon {
                    objectName: "editorHeaderSymbol"
                    name: layerController.headerSymbol
                    size: 13
                    color: annotationLayer.routeTint(layerController.draftRoute)
                }
                Text {
                    objectName: "editorTitle"
                    text: layerController.editorTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: Surface.colours.textPrimary
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "editorPosition"
                    text: layerController.positionText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Surface.colours.textTertiary
                }
                ToolButton {
                    objectName: "deleteNoteButton"
                    visible: layerController.presented === AnnotationLayerController.Editing
                    implicitWidth: 22
                    implicitHeight: 22
                    background: null
                    contentItem: DazerorIcon {
                        name: "trash"
                        size: 11
                        color: Surface.colours.textSecondary
                    }
                    onClicked: layerController.deletePresented()
                }
            }

            Rectangle {
                Layout.preferredWidth: 340
                Layout.preferredHeight: 110
                radius: 8
                color: Surface.colours.ink(0.05)
                border.width: 1
                border.color: Surface.colours.ink(0.15)
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 8
                    TextArea {
                        id: draftArea
                        objectName: "draftArea"
                        text: layerController.draftText
                        textFormat: TextEdit.PlainText
                        onTextChanged: if (text !== layerController.draftText) layerController.draftText = text
                        font.pixelSize: 13
                        wrapMode: TextEdit.Wrap
                        color: Surface.colours.textPrimary
                        background: null
                        padding: 0
                        // Return saves, as the editor's default button; Shift+Return breaks the line.
                        Keys.onReturnPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false
                                return
                            }
                            layerController.save()
                        }
                        Keys.onEnterPressed: layerController.save()
                    }
                }
            }

            RowLayout {
                spacing: 8
                Text {
                    text: qsTr("Route to:")
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Surface.colours.textSecondary
                }
                Row {
                    objectName: "routePicker"
                    Layout.maximumWidth: 220
                    Repeater {
                        model: ["claude", "o"]
                        delegate: DazerorBorderedButton {
                            required property string modelData
                            objectName: "route_" + modelData
                            text: layerController.routeLabel(modelData)
                            highlighted: layerController.isORoute(layerController.draftRoute)
                                         === layerController.isORoute(modelData)
                            topPadding: 5
                            bottomPadding: 5
                            onClicked: layerController.draftRoute = modelData
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Text {
                objectName: "routeHelp"
                text: layerController.routeHelp
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
                wrapMode: Text.Wrap
                Layout.maximumWidth: 340
                Layout.preferredWidth: 340
            }

            RowLayout {
                spacing: 6
                DazerorBorderedButton {
                    objectName: "cancelButton"
                    topPadding: 5
                    bottomPadding: 5
                    font.pixelSize: 12
                    text: qsTr("Cancel")
                    onClicked: layerController.cancel()
                }
                Item { Layout.fillWidth: true }
                DazerorBorderedButton {
                    objectName: "saveButton"
                    topPadding: 5
                    bottomPadding: 5
                    font.pixelSize: 12
                    text: qsTr("Save")
                    enabled: layerController.canSave
                    opacity: enabled ? 1 : 0.5
                    onClicked: layerController.save()
                }
                Button {
                    objectName: "applyNowButton"
                    enabled: layerController.canApply
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 5
                    bottomPadding: 5
                    background: Rectangle {
                        radius: 8
                        color: Surface.colours.alpha(annotationLayer.routeTint(layerController.draftRoute), 0.25)
                        border.width: 1
                        border.color: Surface.colours.alpha(annotationLayer.routeTint(layerController.draftRoute), 0.6)
                        opacity: parent.enabled ? 1 : 0.5
                    }
                    contentItem: Row {
                        spacing: 5
                        opacity: parent.enabled ? 1 : 0.5
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "sparkles"
                            size: 12
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            text: qsTr("Apply now")
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                    }
                    onClicked: layerController.applyNow()
                }
            }
        }
    }

    // Nothing from outside is written, built and run before the user has
    // seen which files it changes and agreed. However many files an answer
    // holds, the list scrolls and both buttons stay on screen.
    Popup {
        id: confirmation
        objectName: "applyConfirmation"
        Surface.tone: Surface.Dark
        parent: annotationLayer
        x: (annotationLayer.width - width) / 2
        y: (annotationLayer.height - height) / 2
        width: Math.min(520, annotationLayer.width - 40)
        height: Math.min(implicitHeight, annotationLayer.height - 80)
        padding: 16
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        visible: layerController.confirmationVisible
        onClosed: layerController.declineApply()

        background: Rectangle {
            color: Surface.colours.surface
            radius: 10
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }

        contentItem: ColumnLayout {
            spacing: 10
            Text {
                objectName: "confirmationTitle"
                text: layerController.confirmationTitle
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Text {
                text: qsTr("Open a file to read its new text before applying.")
                font.pixelSize: 11
                color: Surface.colours.textSecondary
            }
            ListView {
                id: fileList
                objectName: "confirmationFileList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: contentHeight
                Layout.minimumHeight: Math.min(contentHeight, 60)
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: layerController.confirmationFiles
                ScrollBar.vertical: ScrollBar { policy: fileList.contentHeight > fileList.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                delegate: ItemDelegate {
                    id: fileRow
                    objectName: "confirmationFile"
                    required property var modelData
                    required property int index
                    width: fileList.width - 12
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 4
                    bottomPadding: 4
                    onClicked: layerController.openPreview(index)
                    background: Rectangle {
                        radius: 5
                        color: fileRow.down ? Surface.colours.ink(0.12)
                             : fileRow.hovered ? Surface.colours.ink(0.07) : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        Text {
                            objectName: "confirmationFilePath"
                            text: fileRow.modelData.path
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Surface.colours.textPrimary
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        Text {
                            objectName: "changesBuildMark"
                            visible: fileRow.modelData.changesBuild
                            text: qsTr("changes the build")
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: Surface.colours.warning
                        }
                        Text {
                            text: fileRow.modelData.summary
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Surface.colours.textSecondary
                        }
                        DazerorIcon {
                            name: "doc.text"
                            size: 11
                            color: Surface.colours.textSecondary
                        }
                    }
                }
            }
            RowLayout {
                Item { Layout.fillWidth: true }
                DazerorBorderedButton {
                    objectName: "declineApplyButton"
                    topPadding: 5
                    bottomPadding: 5
                    font.pixelSize: 12
                    text: qsTr("Don't Apply")
                    onClicked: layerController.declineApply()
                }
                DazerorBorderedButton {
                    objectName: "confirmApplyButton"
                    topPadding: 5
                    bottomPadding: 5
                    font.pixelSize: 12
                    text: qsTr("Apply and Rebuild")
                    highlighted: true
                    onClicked: layerController.confirmApply()
                }
            }
        }
    }

    // One file's new text, read-only, over the confirmation.
    Popup {
        id: preview
        objectName: "changePreview"
        Surface.tone: Surface.Dark
        parent: annotationLayer
        x: (annotationLayer.width - width) / 2
        y: (annotationLayer.height - height) / 2
        width: Math.min(760, annotationLayer.width - 60)
        height: Math.min(640, annotationLayer.height - 60)
        padding: 14
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        visible: layerController.previewVisible
        onClosed: layerController.closePreview()

        background: Rectangle {
            color: Surface.colours.surface
            radius: 10
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }

        contentItem: ColumnLayout {
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "previewPath"
                    text: layerController.previewPath
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                DazerorBorderedButton {
                    objectName: "closePreviewButton"
                    topPadding: 4
                    bottomPadding: 4
                    text: qsTr("Close")
                    onClicked: layerController.closePreview()
                }
            }
            Text {
                visible: text !== ""
                text: layerController.previewNote
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textSecondary
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 6
                color: Surface.colours.ink(0.05)
                border.width: 1
                border.color: Surface.colours.ink(0.15)
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 6
                    TextArea {
                        objectName: "previewText"
                        text: layerController.previewText
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: Surface.colours.textPrimary
                        background: null
                        padding: 2
                    }
                }
            }
        }
    }
}
