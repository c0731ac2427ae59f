import QtQuick
import RodozizUvezir

// A daily brief in a frame: on black, cropped to fill, outlined in the
// accent. With `autoplay` it plays once with sound; without, it stands on its
// first frame. The player lives as long as the thumbnail.
Item {
    id: thumb

    property url url
    property color accent: Surface.colours.accent
    property bool autoplay: false
    readonly property alias player: player

    signal tapped()

    LoopingClip {
        id: player
        muted: false
        looping: false
        source: thumb.url
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(0, 0, 0, 1)
    }
    LoopingVideoView {
        objectName: "thumbVideo"
        anchors.fill: parent
        anchors.margins: 1
        clip: player
        Component.onCompleted: thumb.autoplay ? player.play() : player.pause()
        Component.onDestruction: player.pause()
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 0.5
        border.color: Surface.colours.alpha(thumb.accent, 0.35)
    }
    TapHandler {
        onTapped: thumb.tapped()
    }
}
