import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The transcript: one bubble per engine message (built lazily), then the
// empty canvas or the newest artifact's card, the meeting strip's place and the progress rows.
ListView {
    id: list

    required property ChatPaneState paneState
    property color accent: Surface.colours.accent
    property bool artifactPreviewEnabled: true

    readonly property var chat: paneState.chat
    readonly property bool sending: chat ? chat.isSending : false
    readonly property string artifactHTML: chat && chat.latestArtifactHTML ? chat.latestArtifactHTML : ""
    readonly property var multiModelStatus: chat ? chat.multiModelStatus : null
    readonly property bool meetingActive: paneState.meeting ? paneState.meeting.isActive : false
    property bool shown: false
    readonly property bool scrolling: scrollAnimation.running

    objectName: "messagesList"
    clip: true
    spacing: 12
    leftMargin: 16
    rightMargin: 16
    topMargin: 8
    bottomMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    model: chat ? chat.messages : null

    delegate: ChatBubble {
        width: list.width - list.leftMargin - list.rightMargin
        paneState: list.paneState
    }

    footer: Column {
        width: list.width - list.leftMargin - list.rightMargin
        topPadding: list.count > 0 ? 12 : 0
        spacing: 12

        // Before the first design, in design mode: the brief and the empty
        // plane where the card will stand. A blank newest block counts as none.
        Loader {
            objectName: "empty-canvas"
            width: parent.width
            active: !!list.chat && list.chat.mode === "design" && list.artifactHTML.length === 0
            visible: active
            sourceComponent: EmptyCanvas { previewEnabled: list.artifactPreviewEnabled }
        }
        InlineArtifactCard {
            objectName: "inline-artifact"
            width: parent.width
            visible: list.artifactHTML.length > 0
            html: list.artifactHTML
            accent: list.accent
            previewEnabled: list.artifactPreviewEnabled && visible
            canvasHeight: list.height * 0.6
        }
        MeetingStatusStrip {
            objectName: "meeting-status"
            visible: list.meetingActive
            width: parent.width
            height: visible ? implicitHeight : 0
            paneState: list.paneState
        }
        Row {
            objectName: "progressRow"
            visible: list.sending
            leftPadding: 12
            spacing: 6
            BusyIndicator { running: list.sending; width: 16; height: 16 }
            Text {
                objectName: "progressText"
                anchors.verticalCenter: parent.verticalCenter
                text: list.paneState.callerLabel + " · " + (list.chat ? list.chat.elapsedSeconds : 0) + "s"
                font.pixelSize: 11
                color: Surface.colours.textTertiary
            }
        }
        Rectangle {
            objectName: "multiModelRow"
            visible: list.sending && list.multiModelStatus !== null && list.multiModelStatus !== undefined
            x: 12
            width: multiRow.implicitWidth + 16
            height: multiRow.implicitHeight + 8
            radius: 8
            color: Surface.colours.surfaceElevated
            Row {
                id: multiRow
                anchors.centerIn: parent
                spacing: 6
                BusyIndicator { running: parent.parent.visible; width: 16; height: 16; scale: 0.6 }
                Text {
                    objectName: "multiModelText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.multiModelStatus ? list.multiModelStatus : ""
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Surface.colours.textSecondary
                }
            }
        }
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 180
        easing.type: Easing.OutQuad
    }

    // A new message brings its bubble to the bottom edge; a replacement in
    // place keeps the count and does not scroll, nor does the first showing.
    onCountChanged: {
        if (!shown || count === 0)
            return
        const from = contentY
        positionViewAtIndex(count - 1, ListView.End)
        const to = contentY
        contentY = from
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }
    Component.onCompleted: Qt.callLater(() => { list.shown = true })
}
