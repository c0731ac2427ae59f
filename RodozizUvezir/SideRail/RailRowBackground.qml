import QtQuick
import RodozizUvezir

// Behind each agent row and model row: a faint card, or when selected an
// accent-tinted card with an accent bar on its leading edge.
Item {
    id: background

    property bool selected: false
    property color accent: Surface.colours.textSecondary

    function tint(colour, opacity) { return Qt.rgba(colour.r, colour.g, colour.b, opacity) }

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: background.selected ? background.tint(background.accent, 0.22)
                                   : background.tint(Surface.colours.textPrimary, 0.025)
        border.width: background.selected ? 1.5 : 1
        border.color: background.selected ? background.tint(background.accent, 0.8)
                                          : background.tint(Surface.colours.textPrimary, 0.06)
    }

    Rectangle {
        objectName: "railRowAccentBar"
        visible: background.selected
        x: 0
        y: 4
        width: 3
        height: parent.height - 8
        radius: 1.5
        color: background.accent
    }
}
