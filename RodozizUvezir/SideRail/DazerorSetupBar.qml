import QtQuick
import RodozizUvezir

// One line that says whether the cast and the model lanes are usable: the
// cluster symbol, the caption, the status and the client's last error.
Rectangle {
    id: bar

    required property QtObject cluster
    readonly property alias model: barModel

    objectName: "dazerorSetupBar"
    Surface.tone: Surface.Dark
    color: Surface.colours.window
    implicitHeight: 36
    height: 36
    clip: true

    SetupBarModel {
        id: barModel
        cluster: bar.cluster
    }

    Component.onCompleted: barModel.refreshAvailability()

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        DazerorIcon {
            objectName: "setupBarSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: barModel.isReachable ? "circle.hexagongrid.fill" : "circle.hexagongrid"
            size: 14
            color: barModel.isReachable ? Surface.colours.textSecondary : Surface.colours.textTertiary
        }
        Text {
            objectName: "setupBarCaption"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("DAZEROR SETUP")
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 1.5
            color: Surface.colours.textSecondary
        }
        Text {
            objectName: "setupBarStatus"
            anchors.verticalCenter: parent.verticalCenter
            text: barModel.statusText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textTertiary
        }
    }

    Text {
        objectName: "setupBarError"
        visible: text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width / 2)
        text: barModel.errorText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 10
        color: Surface.colours.warning
    }
}
