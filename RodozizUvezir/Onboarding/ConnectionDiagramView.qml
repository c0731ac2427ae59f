import QtQuick
import QtQuick.Templates as T
import RodozizUvezir

// The last first-run stage: the user's system as a hub with six spokes,
// revealed step by step, then the way into the main window. The model keeps
// the steps and the timers; this draws them.
Item {
    id: view
    objectName: "connectionDiagramView"

    readonly property ConnectionDiagramModel model: diagram

    Surface.tone: Surface.Dark

    ConnectionDiagramModel {
        id: diagram
    }

    Component.onCompleted: diagram.start()

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Qt.rgba(0.06, 0.05, 0.12, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.02, 0.02, 0.04, 1) }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Text {
            objectName: "diagramHeader"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "YOUR DAZEROR"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 3.5
            color: Surface.colours.textSecondary
            opacity: diagram.headerVisible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.OutQuad } }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: captionText.width
            height: captionText.height + 10
            Text {
                id: captionText
                objectName: "diagramCaption"
                width: Math.min(implicitWidth, 520)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: diagram.caption
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
                opacity: diagram.headerVisible ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.OutQuad } }
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 720 + 2 * 24
            height: 460
            ConnectionDiagramCanvas {
                id: canvas
                objectName: "diagramCanvas"
                x: 24
                width: 720
                height: 460
                model: diagram
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: enterButton.implicitWidth
            height: enterButton.implicitHeight + 6
            T.AbstractButton {
                id: enterButton
                objectName: "enterWorkshop"
                y: 6
                visible: diagram.buttonVisible
                opacity: visible ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.OutQuad } }
                implicitWidth: enterText.implicitWidth
                implicitHeight: enterText.implicitHeight
                focusPolicy: Qt.NoFocus
                onClicked: diagram.advance()
                contentItem: Text {
                    id: enterText
                    objectName: "enterWorkshopText"
                    text: qsTr("Enter the workshop →")
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Qt.rgba(0.78, 0.66, 0.94, 1)
                }
            }
        }
    }

    // At most one repaint per frame the window draws, for as long as the stage shows.
    FrameAnimation {
        objectName: "frameTicker"
        running: view.visible
        onTriggered: canvas.update()
    }
}
