import QtQuick
import RodozizUvezir

// One symbol of the studio's icon set (Resources/Icons/<name>.svg) drawn in
// one colour at `size` points, sharp at the screen's pixel ratio.
Image {
    id: icon

    property string name
    property color color: Surface.colours.textPrimary
    property real size: 16

    readonly property string colourKey: {
        const c = icon.color
        const hex = v => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return hex(c.a) + hex(c.r) + hex(c.g) + hex(c.b)
    }

    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: true
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    source: name.length > 0 ? "image://dazerorIcon/" + colourKey + "/" + name : ""
}
