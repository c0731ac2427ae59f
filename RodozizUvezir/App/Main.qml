import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: Qt.application.displayName
    minimumWidth: 1280
    minimumHeight: 800
    width: 1440
    height: 900
    visible: true
    color: "#15161a"
}
