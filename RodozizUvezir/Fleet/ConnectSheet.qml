import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// A QR code that points a phone at one destination: the companion app's
// download page ("mobile") or the glasses bridge on this machine ("glasses"),
// with the code's text and what to do with it.
Popup {
    id: sheet

    property string kind: "mobile"
    // The presenter's dismissal; the close button runs it.
    property var dismissAction: null
    readonly property alias model: content

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 320
    padding: 22
    // Opened below a button near the window's edge, it still lies wholly
    // inside the window, its close button and its whole text in view.
    margins: 8

    ConnectSheetModel {
        id: content
        kind: sheet.kind
    }

    background: Rectangle {
        color: Surface.colours.surface
        radius: 12
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 9
            MetalDisc {
                icon: content.symbol
                size: 30
                tint: Surface.colours.accent
                active: false
            }
            Text {
                objectName: "title"
                text: content.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Item { Layout.fillWidth: true }
            DazerorPress {
                objectName: "closeButton"
                Accessible.name: "Close"
                contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 18; color: Surface.colours.textSecondary }
                onClicked: {
                    if (sheet.dismissAction)
                        sheet.dismissAction()
                    else
                        sheet.close()
                }
            }
        }

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 240
            implicitHeight: 240
            visible: code.valid
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Qt.rgba(1, 1, 1, 1)
                border.width: 1
                border.color: Qt.rgba(0.4, 0.4, 0.4, 0.5)
            }
            QrCodeItem {
                id: code
                objectName: "qrCode"
                anchors.centerIn: parent
                width: 220
                height: 220
                text: content.payload
            }
        }
        Text {
            objectName: "noCode"
            Layout.alignment: Qt.AlignHCenter
            visible: !code.valid
            text: "Couldn't render the code"
            color: Surface.colours.textSecondary
            font.pixelSize: 12
        }
        TextEdit {
            objectName: "payload"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            textFormat: TextEdit.PlainText
            text: content.payload
            font.family: "monospace"
            font.pixelSize: 12
            color: Surface.colours.textSecondary
        }
        Text {
            objectName: "tokenProblem"
            Layout.fillWidth: true
            visible: content.tokenProblem.length > 0
            text: content.tokenProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Surface.colours.error
        }
        Text {
            objectName: "explanation"
            Layout.fillWidth: true
            text: content.explanation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: Surface.colours.textSecondary
        }
    }
}
