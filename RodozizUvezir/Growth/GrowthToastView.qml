import QtQuick
import RodozizUvezir

// Announces each new growth event over the main canvas for a few seconds: a
// capsule with the agent's name, what it learned and the experience earned.
// Polls the growth feed while it is on screen.
Item {
    id: toast

    readonly property GrowthToastController controller: growth
    readonly property bool showing: growth.visible && growth.hasLatest
    // The widest the capsule may be where its host places it; what was
    // learned wraps (and at worst shortens) to keep inside it.
    property real maximumWidth: Infinity

    implicitWidth: capsule.width
    implicitHeight: capsule.height

    GrowthToastController {
        id: growth
        onScreen: toast.visible
    }

    Rectangle {
        id: capsule
        objectName: "growthToast"
        anchors.right: parent.right
        width: row.implicitWidth + 28
        height: row.implicitHeight + 20
        radius: height / 2
        // No blur in this Qt: the translucent material is a translucent fill.
        color: Surface.colours.alpha(Surface.colours.surfaceElevated, 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
        visible: opacity > 0
        opacity: 0
        y: -20
        Accessible.role: Accessible.StaticText
        Accessible.name: growth.accessibleLabel

        // In from the top edge on a spring, out again with a short ease-out.
        states: State {
            name: "shown"
            when: toast.showing
            PropertyChanges { target: capsule; y: 0; opacity: 1 }
        }
        transitions: [
            Transition {
                to: "shown"
                SpringAnimation { property: "y"; spring: 4.5; damping: 0.42; epsilon: 0.25 }
                NumberAnimation { property: "opacity"; duration: 180; easing.type: Easing.OutCubic }
            },
            Transition {
                from: "shown"
                NumberAnimation { properties: "y,opacity"; duration: 220; easing.type: Easing.OutCubic }
            }
        ]

        // The shadow: black at 12 %, softened by a few widening rings, 6 down.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                z: -1
                x: -index * 3
                y: 6 - index * 3
                width: capsule.width + index * 6
                height: capsule.height + index * 6
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.12 / 4)
            }
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10

            Text {
                id: glyph
                objectName: "toastGlyph"
                anchors.verticalCenter: parent.verticalCenter
                text: "✦"
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Surface.colours.cyan
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "toastTitle"
                    text: growth.latestTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    color: Surface.colours.textPrimary
                }

                Text {
                    objectName: "toastWhat"
                    width: Math.max(80, Math.min(implicitWidth, 240,
                                                 toast.maximumWidth - 28 - glyph.width - xp.width - 2 * row.spacing))
                    text: growth.latestWhat
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 10
                    color: Surface.colours.textSecondary
                }
            }

            Text {
                id: xp
                objectName: "toastXP"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: growth.latestXPText
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.bold: true
                color: Surface.colours.purple
            }
        }
    }
}
