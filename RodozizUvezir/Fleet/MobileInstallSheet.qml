import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The phone web app's install sheet: the server's link and state, the QR code
// of its pairing link, and buttons that copy or open that link. Showing the
// sheet starts the server, which ignores a start while it listens.
Popup {
    id: sheet

    // The phone web-app server: `start()`, `isRunning`, `localURL`,
    // `pairingLink`, `lastError`.
    property QtObject server: null
    readonly property bool running: server !== null && server.isRunning === true
    readonly property string localURL: server && server.localURL ? String(server.localURL) : ""
    readonly property string pairingLink: server && server.pairingLink ? String(server.pairingLink) : ""
    readonly property string lastError: server && server.lastError ? String(server.lastError) : ""

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 24

    onAboutToShow: if (server) server.start()

    MobileInstallActions {
        id: actions
        server: sheet.server
    }

    background: Rectangle {
        color: Surface.colours.surface
        radius: 12
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    contentItem: ColumnLayout {
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                Text {
                    objectName: "title"
                    text: "Dazeror Mobile"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                TextEdit {
                    objectName: "link"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: sheet.localURL.length > 0 ? sheet.localURL : "Starting local link..."
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "statusDot"
                width: 10
                height: 10
                radius: 5
                color: sheet.running ? Surface.colours.success : Surface.colours.warning
            }
        }

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 264
            implicitHeight: 264
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(1, 1, 1, 1)
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.08)
                visible: code.valid
            }
            QrCodeItem {
                id: code
                objectName: "qrCode"
                anchors.centerIn: parent
                width: 236
                height: 236
                text: sheet.running ? sheet.pairingLink : ""
                visible: valid
            }
            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                width: 236
                height: 236
                running: !code.valid
                visible: !code.valid
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Button {
                objectName: "copyLinkButton"
                text: "Copy link"
                icon.source: "image://dazerorIcon/ff000000/doc.on.doc"
                onClicked: actions.copyLink()
            }
            Button {
                objectName: "openButton"
                text: "Open"
                icon.source: "image://dazerorIcon/ff000000/browser"
                onClicked: actions.openLink()
            }
        }

        Text {
            objectName: "help"
            Layout.fillWidth: true
            Layout.maximumWidth: 360
            Layout.alignment: Qt.AlignHCenter
            text: "Scan with iPhone Camera. The chat app opens with the latest trained brains in the agent menu and routes replies through this machine's Dazeror router."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: Surface.colours.textSecondary
        }

        Text {
            objectName: "error"
            Layout.fillWidth: true
            visible: sheet.lastError.length > 0
            text: sheet.lastError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Surface.colours.error
        }
    }
}
