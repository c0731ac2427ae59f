import QtQuick
import QtQuick.Controls
import RodozizUvezir

// "Lane active": the profile's flag for one lane, written at once. It reads
// off without a profile or an entry, and never looks at a key.
Switch {
    id: toggle

    property string lane
    property SetupViewModel model

    objectName: "laneToggle-" + lane
    text: "Lane active"
    font.pixelSize: 11
    padding: 0
    checked: model !== null && model.connectedLanes[lane] === true

    onToggled: {
        if (model !== null)
            model.setLane(lane, checked)
        // The profile has the last word (nothing changes without one).
        checked = Qt.binding(() => toggle.model !== null && toggle.model.connectedLanes[toggle.lane] === true)
    }

    contentItem: Text {
        leftPadding: toggle.indicator.width + toggle.spacing
        verticalAlignment: Text.AlignVCenter
        text: toggle.text
        textFormat: Text.PlainText
        font: toggle.font
        color: Surface.colours.textPrimary
    }
}
