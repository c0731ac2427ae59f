import QtQuick
import QtMultimedia
import RodozizUvezir

// Shows the frames of the clip it is given, filling its bounds and cropped
// to them, never letter-boxed; it follows every resize. It neither starts nor
// stops the clip: its owner does. Callers clip it to their own shape.
VideoOutput {
    id: view

    property LoopingClip clip: null
    // The clip whose frames come here now, so a clip handed over releases this view.
    property LoopingClip shown: null

    fillMode: VideoOutput.PreserveAspectCrop

    function show() {
        if (view.shown === view.clip)
            return
        if (view.shown)
            view.shown.releaseVideoOutput(view)
        view.shown = view.clip
        if (view.clip)
            view.clip.videoOutput = view
    }

    onClipChanged: show()
    Component.onCompleted: show()
    Component.onDestruction: if (view.shown) view.shown.releaseVideoOutput(view)
}
