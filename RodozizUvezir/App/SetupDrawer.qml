import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The setup page slid in from the leading edge over the dimmed window. Each
// opening builds a new page, so its unsaved entries start afresh; closing
// only removes it, and whatever the page stored stays stored.
Item {
    id: drawer
    objectName: "setupDrawer"

    property bool isOpen: false
    // The host's word on whether the drawer is the frontmost open view, and
    // so the owner of Escape.
    property bool frontmost: true
    // The page: the setup screen when this build has it, else a placeholder.
    property string pageName: PartnerViews.has("SetupView") ? "SetupView" : "SetupPlaceholder"
    property Component page: pageName === "SetupView" ? setupView.component : placeholderPage
    readonly property Item currentPage: pageLoader.item

    // Response 0.35 s at damping fraction 0.85, in SpringAnimation's terms
    // (a stiffness and damping per 16 ms step).
    readonly property real springStiffness: 5.16
    readonly property real springDamping: 0.49

    function close() { isOpen = false }

    // Its types load when the drawer first opens.
    ViewOnDemand {
        id: setupView
        owner: "SetupDrawer"
        typeName: "SetupView"
        wanted: drawer.isOpen
    }

    Shortcut {
        objectName: "setupDrawerEscape"
        sequence: "Esc"
        enabled: drawer.isOpen && drawer.frontmost
        onActivated: drawer.close()
    }

    Rectangle {
        objectName: "setupDrawerDim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        opacity: drawer.isOpen ? 1 : 0
        visible: opacity > 0.001
        Behavior on opacity {
            SpringAnimation { spring: drawer.springStiffness; damping: drawer.springDamping; epsilon: 0.0005 }
        }

        MouseArea {
            anchors.fill: parent
            enabled: drawer.isOpen
            // Nor does anything beneath it take the hover, so no tooltip of
            // the window behind shows over the drawer.
            hoverEnabled: true
            onClicked: drawer.close()
            // Nothing beneath the open drawer scrolls.
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: panel
        objectName: "setupDrawerPanel"
        Surface.tone: Surface.Light
        width: 480
        height: drawer.height
        x: drawer.isOpen ? 0 : -width
        visible: x > -width
        color: Surface.colours.surfaceElevated
        Behavior on x {
            SpringAnimation { spring: drawer.springStiffness; damping: drawer.springDamping; epsilon: 0.25 }
        }

        // A click or a wheel inside the panel, away from its controls, stays in it.
        MouseArea {
            anchors.fill: parent
            enabled: drawer.isOpen
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }

        Loader {
            id: pageLoader
            objectName: "setupPageLoader"
            anchors.fill: parent
            active: drawer.isOpen
            sourceComponent: drawer.page
            onStatusChanged: {
                if (status === Loader.Error)
                    console.warn("[SetupDrawer] " + drawer.pageName + " does not load")
            }
        }

        AbstractButton {
            objectName: "setupDrawerClose"
            anchors.top: parent.top
            anchors.right: parent.right
            z: 1
            padding: 12
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: "Close Setup"
            onClicked: drawer.close()
            contentItem: DazerorIcon { name: "xmark"; size: 14; color: Surface.colours.textSecondary }
        }
    }

    // Until the setup screen is part of the studio.
    Component {
        id: placeholderPage

        ScrollView {
            objectName: "setupPlaceholder"
            contentWidth: availableWidth

            Column {
                width: parent.width
                padding: 28
                spacing: 10

                Label {
                    text: "SETUP"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2
                    color: Surface.colours.textSecondary
                }
                Label {
                    width: parent.width - 2 * parent.padding
                    text: "Your LLM lanes, keys and voices are set up here."
                    font.pixelSize: 15
                    color: Surface.colours.textPrimary
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
