import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The hint while no lane is on, and Continue, open once any lane flag is.
Column {
    id: row

    property SetupViewModel model
    readonly property bool open: model !== null && model.canContinue

    objectName: "continueRow"
    topPadding: 10
    spacing: 8

    Row {
        objectName: "continueHint"
        width: parent.width
        visible: !row.open
        spacing: 6

        DazerorIcon {
            anchors.top: parent.top
            anchors.topMargin: 2
            size: 11
            name: "exclamationmark.circle"
            color: Surface.colours.warning
        }
        Text {
            objectName: "continueHintText"
            width: parent.width - 17
            text: "Connect at least one lane above to continue. Ollama Cloud signin is fastest — free, ~30 seconds."
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }
    }

    Item {
        width: parent.width
        height: continueButton.height

        AbstractButton {
            id: continueButton
            objectName: "continueButton"
            anchors.right: parent.right
            enabled: row.open
            leftPadding: 14
            rightPadding: 14
            topPadding: 8
            bottomPadding: 8
            onClicked: row.model.pressContinue()

            background: Rectangle {
                objectName: "continueFill"
                radius: 8
                color: row.open ? Qt.rgba(0.61, 0.44, 0.94, 1) : Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }
            contentItem: Row {
                objectName: "continueLabel"
                spacing: 6
                opacity: row.open ? 1 : 0.6

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Continue"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Surface.colours.onAccent
                }
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 11
                    name: "arrow.right"
                    color: Surface.colours.onAccent
                }
            }
        }
    }
}
