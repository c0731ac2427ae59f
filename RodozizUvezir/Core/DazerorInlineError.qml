import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// A failure shown in place: an orange banner with a warning icon, the message
// and, only when `retry` is given, a "Retry" button that runs it.
Rectangle {
    id: banner

    property string message
    property var retry: null   // function without arguments, optional

    readonly property bool hasRetry: typeof retry === "function"
    readonly property color orange: Surface.colours.warning

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: Surface.colours.alpha(orange, 0.12)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        DazerorIcon {
            objectName: "inlineErrorIcon"
            name: "exclamationmark.triangle.fill"
            color: banner.orange
            size: 14
        }
        // Fills the row (the spacer's share too), so the button sits at the far end.
        Text {
            objectName: "inlineErrorMessage"
            Layout.fillWidth: true
            text: banner.message
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Surface.colours.textPrimary
            wrapMode: Text.Wrap
        }
        DazerorBorderedButton {
            objectName: "inlineErrorRetry"
            visible: banner.hasRetry
            text: "Retry"
            onClicked: banner.retry()
        }
    }
}
