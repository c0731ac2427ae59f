import QtQuick
import RodozizUvezir

// The empty plane: a small glowing brain that breathes, circled by three
// sparks, over a night gradient, with the mood's title and subtitle below.
// Every frame is drawn afresh from the time; the view only ticks it.
Item {
    id: placeholder
    objectName: "thinkingBrainPlaceholder"

    property bool isThinking: false
    // Off while a card stands over the plane, so no text shows through it.
    property bool showsCaption: true
    // The night's corners, so a rounded plane needs no mask over the
    // brain, which is drawn afresh every frame.
    property real cornerRadius: 0
    readonly property alias brain: brain

    Rectangle {
        anchors.fill: parent
        radius: placeholder.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.05, 0.06, 0.10, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.02, 0.02, 0.04, 1) }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 18

        ThinkingBrainItem {
            id: brain
            objectName: "thinkingBrain"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            isThinking: placeholder.isThinking
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            visible: placeholder.showsCaption
            Text {
                objectName: "thinkingTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: brain.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Colours.dark.alpha(Colours.dark.textPrimary, 0.85)
            }
            Text {
                objectName: "thinkingSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 320)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: brain.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Colours.dark.alpha(Colours.dark.textSecondary, 0.70)
            }
        }
    }

    FrameAnimation {
        running: placeholder.visible
        onTriggered: brain.advance()
    }
}
