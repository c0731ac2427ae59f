import QtQuick
import RodozizUvezir

// Whether the on-device model can answer, as one quiet line. No action.
Row {
    id: row

    property SetupViewModel model

    objectName: "appleIntelligenceStatusRow"
    spacing: 8

    Item {
        width: 14
        height: statusText.font.pixelSize + 4

        DazerorIcon {
            objectName: "appleStatusIcon"
            anchors.centerIn: parent
            size: 11
            name: row.model !== null ? row.model.appleStatusIcon : ""
            color: row.model !== null ? Surface.colours[row.model.appleStatusColourRole]
                                      : Surface.colours.textSecondary
        }
    }

    Text {
        id: statusText
        objectName: "appleStatusText"
        width: row.width - 14 - row.spacing
        text: row.model !== null ? row.model.appleStatusText : ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Surface.colours.textSecondary
        wrapMode: Text.Wrap
    }
}
