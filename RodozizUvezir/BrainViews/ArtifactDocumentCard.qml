import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// "DOCUMENT", "produced by O": O's newest document in its card.
Item {
    id: card

    property string html: ""
    readonly property alias webView: artifactView
    readonly property color teal: Qt.rgba(0.031, 0.569, 0.698, 1)

    Surface.tone: Surface.Dark

    // The glow: a soft teal halo just outside the card.
    Rectangle {
        anchors { fill: parent; margins: -6 }
        radius: 22
        color: "transparent"
        border.width: 6
        border.color: Qt.rgba(card.teal.r, card.teal.g, card.teal.b, 0.22)
        opacity: 0.5
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.08, 0.08, 0.09, 1)
        radius: 16
        clip: true

    ColumnLayout {
        anchors { fill: parent; margins: 1 }
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 20
            color: Surface.colours.ink(0.03)
            RowLayout {
                id: header
                anchors { fill: parent; leftMargin: 14; rightMargin: 14; topMargin: 10; bottomMargin: 10 }
                spacing: 8
                DazerorIcon { name: "doc.text.image"; size: 11; color: card.teal }
                Text {
                    text: "DOCUMENT"
                    font.pointSize: 9.5 * 0.75
                    font.bold: true
                    font.letterSpacing: 1.4
                    color: Surface.colours.textSecondary
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: "produced by O"
                    font.pointSize: 10.5 * 0.75
                    color: Surface.colours.textTertiary
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Surface.colours.ink(0.06) }
        ArtifactWebView {
            id: artifactView
            objectName: "artifactView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            html: card.html
        }
    }
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(card.teal.r, card.teal.g, card.teal.b, 0.35)
    }
}
