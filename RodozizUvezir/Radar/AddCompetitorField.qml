import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// A labelled text field of the add competitor form, with its hover help. The
// multi-line one grows from 2 to 4 visible lines.
RowLayout {
    id: field

    property string label
    property string help
    property bool multiLine: false
    property string text

    signal textEdited()
    // Return in the multi-line field; the one-line fields pass Return on.
    signal accepted()

    readonly property Item input: multiLine ? area : line

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.preferredWidth: 150
        Layout.alignment: Qt.AlignTop
        topPadding: 6
        text: field.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Surface.colours.textPrimary
    }

    TextField {
        id: line
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        visible: !field.multiLine
        text: field.text
        font.pixelSize: 12
        color: Surface.colours.textPrimary
        hoverEnabled: true
        ToolTip.visible: hovered && field.help.length > 0
        ToolTip.text: field.help
        background: AddCompetitorFieldFrame { focused: line.activeFocus }
        // Return goes on to the sheet, which adds.
        onTextEdited: { field.text = text; field.textEdited() }
    }

    ScrollView {
        Layout.fillWidth: true
        visible: field.multiLine
        Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, fontMetrics.lineSpacing * 2 + 14),
                                         fontMetrics.lineSpacing * 4 + 14)
        TextArea {
            id: area
            objectName: field.objectName + "Input"
            text: field.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: 12
            color: Surface.colours.textPrimary
            hoverEnabled: true
            ToolTip.visible: hovered && field.help.length > 0
            ToolTip.text: field.help
            background: AddCompetitorFieldFrame { focused: area.activeFocus }
            onTextChanged: if (text !== field.text) { field.text = text; field.textEdited() }
            // Return adds here too, instead of breaking the line.
            Keys.onReturnPressed: field.accepted()
            Keys.onEnterPressed: field.accepted()
        }
    }

    FontMetrics { id: fontMetrics; font.pixelSize: 12 }
}
