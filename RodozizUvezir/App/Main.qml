import QtQuick
import QtQuick.Controls
import RodozizUvezir

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: Qt.application.displayName
    minimumWidth: 1280
    minimumHeight: 800
    width: 1440
    height: 900
    visible: true
    color: contentView.colorScheme === "light" ? "#f5f5f7" : "#15161a"

    ContentView {
        id: contentView
        anchors.fill: parent
    }
}
