import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The small live brain at the foot of the agent rail; a click opens the
// Brain Console. Its page never thinks: it is given no thoughts.
Item {
    id: orb
    objectName: "appleBrainOrb"

    signal tap()
    // While false the page is hidden, and a hidden page draws nothing.
    property bool live: true

    implicitWidth: 184
    implicitHeight: 110

    AppleBrainWebView {
        id: brain
        anchors.fill: parent
        visible: orb.live
        // The rail shows from the window's first frame; its page may follow.
        madeAfterWindowShows: true
    }

    Text {
        objectName: "orbCaption"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        text: "BRAIN — tap"
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.weight: Font.DemiBold
        // The secondary grey: the tertiary one falls short of 4.5:1 on the rail.
        color: Surface.colours.textSecondary
    }

    // Over the page, so the click is the orb's and not the page's.
    AbstractButton {
        id: button
        objectName: "appleBrainOrbButton"
        anchors.fill: parent
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        background: Item {}
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: "Open the Brain Console — live thoughts, per-agent spend + savings, the day's new skills, ask anything."
        onClicked: orb.tap()
    }
}
