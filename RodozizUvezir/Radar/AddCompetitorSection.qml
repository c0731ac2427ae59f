import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// One titled group of the add competitor form.
ColumnLayout {
    id: section

    property string title
    default property alias rows: box.data

    Layout.fillWidth: true
    Layout.leftMargin: 18
    Layout.rightMargin: 18
    spacing: 6

    Text {
        objectName: "formSectionTitle"
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Surface.colours.textSecondary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 20
        radius: 8
        color: Surface.colours.ink(0.04)
        border.width: 1
        border.color: Surface.colours.ink(0.08)
        ColumnLayout {
            id: box
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8
        }
    }
}
