import QtQuick
import QtMultimedia
import RodozizUvezir

// An agent's talking-head clip, muted and looping, fitted into the view
// without controls, playing from the moment it is shown.
Item {
    id: head

    property url videoURL
    readonly property alias clip: clip

    LoopingClip {
        id: clip
        source: head.videoURL
        muted: true
        looping: true
        onSourceChanged: play()
        Component.onCompleted: play()
    }

    LoopingVideoView {
        objectName: "talkingHeadVideo"
        anchors.fill: parent
        clip: clip
        fillMode: VideoOutput.PreserveAspectFit
    }
}
