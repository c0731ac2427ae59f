import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// Asks once per phone and run whether a phone found on the network may take
// short replies when this machine runs out of memory. The phone service
// decides when to ask and keeps the answer; this draws the question.
Dialog {
    id: dialog
    objectName: "phoneApprovalDialog"

    // The phone service (exposed as IPhoneComputeService); nothing is asked without one.
    property QtObject phone: null
    readonly property bool asking: phone !== null && phone.approvalRequested

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 380
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 18
    Surface.tone: Surface.Dark

    onAskingChanged: asking ? open() : close()
    Component.onCompleted: if (asking) open()
    // Escape counts as "Not now".
    onClosed: if (asking) phone.postponePendingPhone()

    background: Rectangle {
        color: Surface.colours.surfaceElevated
        radius: 10
        border.width: 1
        border.color: Surface.colours.border
    }

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            objectName: "phoneApprovalQuestion"
            Layout.fillWidth: true
            text: dialog.phone ? dialog.phone.approvalQuestion : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Surface.colours.textPrimary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "phoneApprovalNotNow"
                text: "Not now"
                font.pixelSize: 12
                onClicked: dialog.phone.postponePendingPhone()
            }
            DazerorBorderedButton {
                objectName: "phoneApprovalAllow"
                text: "Allow"
                font.pixelSize: 12
                onClicked: dialog.phone.approvePendingPhone()
            }
        }
    }
}
