import QtQuick
import QtQuick.Templates as T
import RodozizUvezir

// The small bordered button of the shared controls ("Retry", an empty
// state's action): a hairline frame on a faint fill that darkens when pressed.
// A highlighted one (the chosen segment of a picker) takes an accent tint.
T.Button {
    id: control

    // A filled button sets the text colour that reads on its fill.
    property color textColour: Surface.colours.textPrimary

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 10
    topPadding: 3
    bottomPadding: 3
    font.pixelSize: 11
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.textColour
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 22
        radius: 5
        color: control.highlighted ? Surface.colours.alpha(Surface.colours.accent, control.down ? 0.34 : 0.24)
             : control.down ? Surface.colours.ink(0.16) : control.hovered ? Surface.colours.ink(0.11) : Surface.colours.ink(0.07)
        border.width: 1
        border.color: control.highlighted ? Surface.colours.alpha(Surface.colours.accent, 0.6) : Surface.colours.ink(0.18)
    }
}
