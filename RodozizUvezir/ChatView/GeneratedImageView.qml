import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A produced picture, decoded off the main thread at the size it is drawn
// (at most 360 by 360); a file that does not load as an image becomes the chip.
Item {
    id: view

    required property var artifact
    readonly property bool failed: image.status === Image.Error || image.status === Image.Null
                                   || (image.status === Image.Ready && image.implicitWidth <= 0)
    readonly property real fit: image.implicitWidth > 0
                                ? Math.min(360 / image.implicitWidth, 360 / image.implicitHeight) : 0

    implicitWidth: failed ? chipLoader.implicitWidth : image.implicitWidth * fit
    implicitHeight: failed ? chipLoader.implicitHeight : image.implicitHeight * fit

    Image {
        id: image
        objectName: "generatedImage"
        visible: !view.failed
        width: view.implicitWidth
        height: view.implicitHeight
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 360 * Screen.devicePixelRatio
        sourceSize.height: 360 * Screen.devicePixelRatio
        source: ChatViewText.imageSource(view.artifact.filePath)
        layer.enabled: false

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: 10
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: ChatViewText.openArtifact(view.artifact.filePath) }
        ToolTip.visible: hover.hovered
        ToolTip.text: "Click to open full size"
    }

    Loader {
        id: chipLoader
        objectName: "imageChip"
        active: view.failed
        sourceComponent: SkillArtifactChip { artifact: view.artifact }
    }
}
