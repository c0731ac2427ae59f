import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The dashed row of an empty lane: where to go to fill it.
AbstractButton {
    id: placeholder

    property string laneText
    property string tooltip
    property color accent: Surface.colours.textSecondary

    hoverEnabled: true
    implicitHeight: 28
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: tooltip

    background: Canvas {
        objectName: "placeholderOutline"
        readonly property color stroke: Qt.rgba(placeholder.accent.r, placeholder.accent.g, placeholder.accent.b, 0.18)
        readonly property color fill: Qt.rgba(Surface.colours.textPrimary.r, Surface.colours.textPrimary.g,
                                              Surface.colours.textPrimary.b, 0.015)
        onStrokeChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 9, 9)
            ctx.fillStyle = fill
            ctx.fill()
            ctx.setLineDash([3, 3])
            ctx.lineWidth = 1
            ctx.strokeStyle = stroke
            ctx.stroke()
        }
    }

    contentItem: Item {}

    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 16
        spacing: 8
        Item {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(Surface.colours.textPrimary.r, Surface.colours.textPrimary.g,
                                      Surface.colours.textPrimary.b, 0.18)
            }
        }
        Text {
            objectName: "placeholderText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 14 - 10 - 16
            text: placeholder.laneText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.italic: true
            color: Surface.colours.textSecondary
        }
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 10
            color: Surface.colours.textTertiary
        }
    }
}
