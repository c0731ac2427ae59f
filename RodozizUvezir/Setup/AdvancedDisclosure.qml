import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The advanced sections behind one button: built only while open, they slide
// in from the top and fade in; closed, none of them exists.
Column {
    id: disclosure

    property SetupViewModel model
    readonly property bool open: model !== null && model.showAdvanced
    // The sections exist while open and while they leave.
    property bool built: open
    readonly property int span: 250 * (model !== null ? model.animationTimeScale : 1)

    onOpenChanged: if (open) built = true

    objectName: "advancedDisclosure"
    spacing: 18

    AbstractButton {
        id: toggle
        objectName: "advancedToggle"
        width: parent.width
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        onClicked: if (disclosure.model !== null) disclosure.model.toggleAdvanced()

        background: Rectangle {
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.025)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
        contentItem: Row {
            spacing: 8

            DazerorIcon {
                objectName: "advancedChevron"
                anchors.verticalCenter: parent.verticalCenter
                size: 10
                name: disclosure.open ? "chevron.down" : "chevron.right"
                color: Surface.colours.textSecondary
            }
            Text {
                objectName: "advancedLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: disclosure.open ? "Hide advanced" : "Advanced — hardware, memory, real-time agent updates"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textSecondary
            }
        }
    }

    Loader {
        id: sections
        objectName: "advancedSectionsLoader"
        width: parent.width
        active: disclosure.built
        visible: active

        sourceComponent: Column {
            id: stack
            objectName: "advancedSections"
            width: sections.width
            spacing: 18
            opacity: 0
            transform: Translate { id: slide; y: -12 }

            Component.onCompleted: entering.start()

            Connections {
                target: disclosure
                function onOpenChanged() {
                    if (disclosure.open) {
                        leaving.stop()
                        entering.start()
                    } else {
                        entering.stop()
                        leaving.start()
                    }
                }
            }

            ParallelAnimation {
                id: entering
                NumberAnimation { target: stack; property: "opacity"; to: 1; duration: disclosure.span; easing.type: Easing.InOutQuad }
                NumberAnimation { target: slide; property: "y"; to: 0; duration: disclosure.span; easing.type: Easing.InOutQuad }
            }
            ParallelAnimation {
                id: leaving
                NumberAnimation { target: stack; property: "opacity"; to: 0; duration: disclosure.span; easing.type: Easing.InOutQuad }
                NumberAnimation { target: slide; property: "y"; to: -12; duration: disclosure.span; easing.type: Easing.InOutQuad }
                onFinished: disclosure.built = false
            }

            Column {
                objectName: "tokenFlowSlot"
                width: parent.width
                visible: tokenFlow.available
                TokenFlowCard { id: tokenFlow; width: parent.width; model: disclosure.model }
            }
            Column {
                objectName: "hardwareSlot"
                width: parent.width
                HardwareCard { width: parent.width; model: disclosure.model }
            }
            Column {
                objectName: "adapterUpdatesSlot"
                width: parent.width
                AdapterUpdatesCard { width: parent.width; model: disclosure.model }
            }
        }
    }
}
