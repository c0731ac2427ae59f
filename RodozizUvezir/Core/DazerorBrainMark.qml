import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The studio's animated logo: a slowly turning metallic sphere inside a
// glowing wire shell. Its hit and hover area is the inscribed circle. A click
// runs `tapAction` when one is given, otherwise it asks the main window to
// open the brain view ("dazeror.openOBrain"). Hovering shows the next thought
// of the thought stream in a popover below the mark.
// Where no 3-D rendering is possible, and until the window has shown, the
// mark is a flat disc of the same size that behaves the same.
Item {
    id: mark

    property real size: 24
    property bool showHoverThought: true
    property var tapAction: null   // function without arguments, optional
    property bool use3D: DazerorSceneSupport.threeDAvailable
    // A window that Qt Quick draws in software cannot show a 3-D view either.
    readonly property bool drawsScene: use3D && GraphicsInfo.api !== GraphicsInfo.Software
    // The process-wide stream; replaceable so a test can start from a fresh one.
    property QtObject thoughtStream: DazerorThoughtStream

    property var hoverThought: null
    property bool isHovering: false
    readonly property bool popoverShown: isHovering && showHoverThought
                                         && hoverThought !== null && hoverThought !== undefined

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    function insideCircle(x, y) {
        const radius = size / 2
        const dx = x - width / 2
        const dy = y - height / 2
        return dx * dx + dy * dy <= radius * radius
    }

    function setHovering(hovering) {
        if (hovering === isHovering)
            return
        isHovering = hovering
        hoverThought = hovering && showHoverThought && thoughtStream
                       ? thoughtStream.currentThought() : null
    }

    function activate() {
        if (typeof tapAction === "function")
            tapAction()
        else
            NotificationCenter.post(NotificationNames.dazerorOpenOBrain)
    }

    onPopoverShownChanged: popoverShown ? popover.open() : popover.close()

    // Building the scene and compiling its materials for a first frame takes
    // a while, most of all where GL is drawn in software: the window shows
    // first, with the flat disc standing in, and the scene follows. Its file
    // is read only then, so Qt Quick 3D is not loaded before the first frame.
    WebViewHost {
        id: sceneHost
        objectName: "brainMarkSceneHost"
        anchors.fill: parent
        madeAfterWindowShows: true
        source: mark.drawsScene ? PartnerViews.url("DazerorBrainMarkScene") : ""
    }

    Rectangle {
        id: flatDisc
        objectName: "brainMarkFlatDisc"
        visible: !sceneHost.item
        anchors.fill: parent
        radius: width / 2
        border.width: Math.max(1, mark.size / 24)
        border.color: Qt.rgba(0.36, 0.70, 0.92, 0.8)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.78, 0.85, 0.92, 1) }
            GradientStop { position: 0.55; color: Qt.rgba(0.36, 0.52, 0.66, 1) }
            GradientStop { position: 1.0; color: Qt.rgba(0.10, 0.22, 0.32, 1) }
        }
    }

    MouseArea {
        id: pointer
        objectName: "brainMarkPointer"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: mark.isHovering ? Qt.PointingHandCursor : Qt.ArrowCursor

        function track() {
            mark.setHovering(containsMouse && mark.insideCircle(mouseX, mouseY))
        }

        onContainsMouseChanged: track()
        onPositionChanged: track()
        // Clicks in the square's corners belong to whatever lies beneath.
        onPressed: mouse => { mouse.accepted = mark.insideCircle(mouse.x, mouse.y) }
        onClicked: mouse => {
            if (mark.insideCircle(mouse.x, mouse.y))
                mark.activate()
        }
    }

    Popup {
        id: popover
        objectName: "thoughtPopover"
        parent: mark
        x: (mark.width - width) / 2
        y: mark.height + 8
        width: Math.min(280, thoughtLabel.implicitWidth + leftPadding + rightPadding)
        leftPadding: 10
        rightPadding: 10
        topPadding: 7
        bottomPadding: 7
        Surface.tone: Surface.Dark
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Dismissed by the system while it should still show: forget the thought.
        onClosed: {
            if (mark.popoverShown)
                mark.hoverThought = null
        }

        contentItem: Text {
            id: thoughtLabel
            objectName: "thoughtLabel"
            text: mark.hoverThought ?? ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textPrimary
            wrapMode: Text.Wrap
            // A very long thought stays a readable popover.
            maximumLineCount: 12
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }

        background: Item {
            Rectangle {
                // The arrow, pointing up at the mark.
                width: 10
                height: 10
                rotation: 45
                x: (parent.width - width) / 2
                y: -height / 2
                color: Surface.colours.surfaceElevated
                border.color: Surface.colours.ink(0.12)
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Surface.colours.surfaceElevated
                border.color: Surface.colours.ink(0.12)
            }
        }
    }
}
