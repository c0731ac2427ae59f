import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The palette's one-time explanation, floating above the strip: it points
// down at the blocks and goes with "Got it" or by itself.
Rectangle {
    id: coach

    property bool showing: false
    signal dismissed()

    width: Math.min(260, coachRow.implicitWidth + 24)
    height: coachRow.implicitHeight + 24
    radius: 10
    color: Surface.colours.window
    border.width: 1
    border.color: Surface.colours.alpha(Surface.colours.purple, 0.5)
    visible: opacity > 0
    opacity: showing ? 1 : 0
    scale: showing ? 1 : 0.96
    Behavior on opacity { NumberAnimation { duration: coach.showing ? 320 : 180; easing.type: coach.showing ? Easing.OutQuad : Easing.InQuad } }
    Behavior on scale { NumberAnimation { duration: coach.showing ? 320 : 180; easing.type: coach.showing ? Easing.OutQuad : Easing.InQuad } }

    // The glow under the card.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: 12
        color: Surface.colours.alpha(Surface.colours.purple, 0.18)
    }

    Row {
        id: coachRow
        x: 12
        y: 12
        spacing: 8

        DazerorIcon {
            y: 6
            name: "arrow.down.left"
            size: 18
            color: Surface.colours.purple
        }
        Column {
            spacing: 4
            width: 260 - 24 - 18 - 8
            Text {
                objectName: "coachTitle"
                text: "Building blocks"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "coachText"
                width: parent.width
                text: "Drag any of these onto the design canvas — or ask Designer to drop one in for you."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Surface.colours.textSecondary
            }
            Item {
                width: gotIt.implicitWidth
                height: gotIt.implicitHeight + 2
                DazerorPress {
                    id: gotIt
                    objectName: "coachGotIt"
                    y: 2
                    enabled: coach.showing
                    onClicked: coach.dismissed()
                    contentItem: Rectangle {
                        implicitWidth: gotItLabel.implicitWidth + 20
                        implicitHeight: gotItLabel.implicitHeight + 8
                        radius: height / 2
                        color: Surface.colours.purple
                        Text {
                            id: gotItLabel
                            anchors.centerIn: parent
                            text: "Got it"
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Surface.colours.onAccent
                        }
                    }
                }
            }
        }
    }
}
