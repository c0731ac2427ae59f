import QtQuick
import RodozizUvezir

// Nine bars that rise and fall, drawn into one canvas at up to 30 frames a
// second; `look` supplies their geometry.
Canvas {
    id: wave

    required property VoiceModeViewState look
    property bool active: false
    property bool intense: false
    property color tint: Surface.colours.accent

    implicitWidth: 64
    implicitHeight: 24
    renderStrategy: Canvas.Cooperative

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const opacity = wave.active ? 0.95 : 0.5
        ctx.fillStyle = Surface.colours.alpha(wave.tint, opacity)
        const bars = wave.look.waveBars(width, height, wave.active, wave.intense)
        for (let i = 0; i < bars.length; ++i) {
            const bar = bars[i]
            const r = Math.min(bar.width * 0.45, bar.height / 2)
            ctx.beginPath()
            ctx.roundedRect(bar.x, bar.y, bar.width, bar.height, r, r)
            ctx.fill()
        }
    }

    Timer {
        interval: 34
        repeat: true
        running: wave.visible
        onTriggered: wave.requestPaint()
    }
}
