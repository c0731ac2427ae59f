import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The strip at the foot of the chat column in design mode: the component
// palette across the left (the variants in its place while there are any),
// and on the right the build button that files the newest design as a page
// of the current project and opens it, with the reason under it when a build
// failed. BuildBarModel does the work; this draws and forwards.
Rectangle {
    id: bar
    objectName: "bottomBar"

    readonly property alias model: buildModel

    Surface.tone: Surface.Dark
    color: Surface.colours.window
    implicitHeight: row.implicitHeight + 16

    BuildBarModel { id: buildModel }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12

        // The palette, or the design toolbar's variants in its place while
        // there are any (the clear button brings the palette back).
        Item {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            Layout.preferredHeight: variants.rowModel.shown ? variants.implicitHeight : palette.implicitHeight

            // Folded to its tabs once the chat has begun: the design, or the
            // newest exchange and the starters, take the room.
            ComponentPalette {
                id: palette
                objectName: "bottomBarPalette"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: !variants.rowModel.shown
                foldable: buildModel.hasDesign
                          || (buildModel.chat !== null && buildModel.chat.messages !== null
                              && buildModel.chat.messages.rowCount() > 0)
            }
            VariantsRow {
                id: variants
                objectName: "variantsRow"
                anchors.left: parent.left
                anchors.right: parent.right
            }
        }

        ColumnLayout {
            objectName: "buildColumn"
            Layout.alignment: Qt.AlignTop | Qt.AlignRight
            spacing: 6

            DazerorPress {
                id: buildButton
                objectName: "buildButton"
                readonly property color foreground: buildModel.hasDesign ? Surface.colours.textPrimary
                                                                         : Surface.colours.textSecondary
                Layout.alignment: Qt.AlignRight
                enabled: buildModel.hasDesign
                // The help shows on a disabled button too.
                ToolTip.visible: buildHover.hovered
                ToolTip.text: buildModel.help
                ToolTip.delay: 500
                HoverHandler { id: buildHover }
                onClicked: buildModel.build()
                contentItem: Rectangle {
                    objectName: "buildButtonBackground"
                    implicitWidth: buildLabel.implicitWidth + 28
                    implicitHeight: buildLabel.implicitHeight + 16
                    radius: 9
                    color: buildModel.hasDesign ? Surface.colours.alpha(Surface.colours.purple, 0.2)
                                                : Surface.colours.ink(0.04)
                    border.width: 1
                    border.color: buildModel.hasDesign ? Surface.colours.alpha(Surface.colours.purple, 0.5)
                                                       : Surface.colours.ink(0.1)
                    Row {
                        id: buildLabel
                        anchors.centerIn: parent
                        spacing: 6
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "hammer.fill"
                            size: 11
                            color: buildButton.foreground
                        }
                        Text {
                            objectName: "buildButtonLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Build Interface"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: buildButton.foreground
                        }
                    }
                }
            }

            Text {
                objectName: "buildError"
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: 160
                Layout.preferredWidth: Math.min(160, implicitWidth)
                visible: buildModel.buildError !== ""
                text: buildModel.buildError
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 9
                color: Surface.colours.warning
            }
        }
    }
}
