import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The newest artifact at the foot of the transcript: a header with the
// brief, the Reviewer's verdict and its size in characters as the user sees
// them, over the design canvas, which shows the same newest artifact from the
// chat engine.
Rectangle {
    id: card

    property string html
    property color accent: Surface.colours.accent
    // Off in views that must not start a web engine.
    property bool previewEnabled: true
    property real canvasHeight: 480
    // What the wheel scrolls over the canvas once the page cannot.
    property Item scrollTarget: null
    // The card's height around its canvas.
    readonly property real chromeHeight: headerBox.implicitHeight + 16

    implicitHeight: column.implicitHeight
    radius: 12
    Surface.tone: Surface.Dark
    color: Surface.colours.surface
    border.width: 0.5
    border.color: Surface.colours.ink(0.08)

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Rectangle {
            id: headerBox
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 16
            radius: 12
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Surface.colours.alpha(card.accent, 0.06) }
                GradientStop { position: 1; color: "transparent" }
            }
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 6
                DazerorIcon { name: "sparkles"; size: 10; color: card.accent }
                Text {
                    text: "Artifact"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    color: Surface.colours.textSecondary
                }
                // Only with a design: before it, the brief block holds the brief.
                Loader {
                    objectName: "briefFieldLoader"
                    Layout.fillWidth: true
                    Layout.leftMargin: 10
                    Layout.rightMargin: 4
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    active: card.visible
                    sourceComponent: BriefField {}
                }
                CriticBadge {
                    objectName: "artifactCriticBadge"
                }
                Text {
                    objectName: "artifactCharCount"
                    text: ChatViewText.graphemeCount(card.html) + " chars"
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.family: "monospace"
                    color: Surface.colours.textTertiary
                }
            }
        }

        Loader {
            objectName: "artifactCanvas"
            Layout.fillWidth: true
            Layout.margins: 8
            Layout.preferredHeight: card.canvasHeight
            active: card.previewEnabled
            sourceComponent: DesignPlane { scrollTarget: card.scrollTarget }
        }
    }
}
