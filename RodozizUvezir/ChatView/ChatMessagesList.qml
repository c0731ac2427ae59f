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
    // The newest bubble's height, as its delegate reports it.
    property real newestHeight: 0
    // While true the list keeps its end in view: the newest message over the
    // canvas. Scrolling away from the end turns it off, back to the end on.
    property bool followsEnd: true
    // The height the footer's canvas may take so that the newest message,
    // the card and the rows under it fit the list together: the height
    // left, not a fixed share.
    readonly property real roomForCanvas: height - topMargin - bottomMargin
                                          - (count > 0 ? newestHeight + 12 : 0) - footerRowsHeight
    // The rows under the card (meeting strip, progress), as the footer reports them.
    property real footerRowsHeight: 0
    // The newest exchange: the user's newest message among the last few and
    // what came after it (else the newest message alone), from its top to
    // the footer.
    readonly property real exchangeHeight: {
        count; newestHeight; contentHeight
        return footerItem ? footerItem.y - exchangeTop() : 0
    }
    function exchangeTop() {
        if (!footerItem)
            return 0
        for (let row = count - 1; row >= 0 && row >= count - 4; --row) {
            const item = itemAtIndex(row)
            if (!item)
                break
            if (item.author === "You")
                return item.y
        }
        return footerItem.y - (count > 0 ? newestHeight : 0)
    }
    // The least height the host wants a design to have (half its column);
    // the canvas never goes below it, nor below room for the live
    // preview's Keep and Discard.
    property real leastCanvas: 0
    readonly property real minimumCanvas: Math.max(56, leastCanvas)
    // Room kept free at the trailing side for what stands over the list there.
    property real trailingInset: 0

    objectName: "messagesList"
    clip: true
    spacing: 12
    leftMargin: 16
    rightMargin: 16 + trailingInset
    topMargin: 8
    bottomMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    model: chat ? chat.messages : null

    delegate: ChatBubble {
        id: bubbleDelegate
        required property int index
        readonly property bool newest: index === list.count - 1
        width: list.width - list.leftMargin - list.rightMargin
        paneState: list.paneState
        onNewestChanged: if (newest) list.newestHeight = height
        onHeightChanged: if (newest) list.newestHeight = height
        Component.onCompleted: if (newest) list.newestHeight = height
    }

    footer: Column {
        width: list.width - list.leftMargin - list.rightMargin
        topPadding: list.count > 0 ? 12 : 0
        spacing: 12

        Binding {
            target: list
            property: "footerRowsHeight"
            value: (meetingStrip.visible ? meetingStrip.height + 12 : 0)
                   + (progressRow.visible ? progressRow.height + 12 : 0)
                   + (multiModelRow.visible ? multiModelRow.height + 12 : 0)
        }

        // Before the first design, in design mode: the brief and the empty
        // plane where the card will stand. A blank newest block counts as none.
        Loader {
            objectName: "empty-canvas"
            width: parent.width
            active: !!list.chat && list.chat.mode === "design" && list.artifactHTML.length === 0
            visible: active
            sourceComponent: EmptyCanvas {
                id: emptyCanvas
                previewEnabled: list.artifactPreviewEnabled
                // The room the newest exchange leaves, so it shows whole with
                // the brief and the starters under it.
                planeHeight: Math.max(56, list.height - list.topMargin - list.bottomMargin - list.exchangeHeight
                                          - (list.count > 0 ? 12 : 0) - list.footerRowsHeight
                                          - emptyCanvas.chromeHeight)
            }
        }
        // Built with the first design: until then it is out of sight.
        LoadedOnFirstShow {
            id: cardPlace
            objectName: "inlineArtifactPlace"
            width: parent.width
            visible: list.artifactHTML.length > 0
            shown: list.artifactHTML.length > 0
            sourceComponent: InlineArtifactCard {
                id: card
                objectName: "inline-artifact"
                html: list.artifactHTML
                accent: list.accent
                previewEnabled: list.artifactPreviewEnabled && cardPlace.visible
                // Never more than the list can show whole with its rows.
                canvasHeight: Math.max(Math.min(list.minimumCanvas,
                                                list.height - list.topMargin - list.bottomMargin - card.chromeHeight
                                                - list.footerRowsHeight - 12),
                                       56, list.roomForCanvas - card.chromeHeight)
                scrollTarget: list
            }
        }
        // Built when the first dialogue starts: until then it is out of sight.
        LoadedOnFirstShow {
            id: meetingStrip
            objectName: "meetingStatusPlace"
            shown: list.meetingActive
            visible: list.meetingActive
            width: parent.width
            height: visible && item ? item.implicitHeight : 0
            sourceComponent: MeetingStatusStrip {
                objectName: "meeting-status"
                paneState: list.paneState
            }
        }
        Row {
            id: progressRow
            objectName: "progressRow"
            visible: list.sending
            leftPadding: 12
            spacing: 6
            BusyIndicator { running: list.sending; width: 16; height: 16 }
            Text {
                objectName: "progressText"
                anchors.verticalCenter: parent.verticalCenter
                text: list.paneState.callerLabel + " · " + (list.chat ? list.chat.elapsedSeconds : 0) + "s"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.textTertiary
            }
        }
        Rectangle {
            id: multiModelRow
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
                    textFormat: Text.PlainText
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
        // What grew while it ran (the card of a new design) is taken in after.
        onFinished: if (list.followsEnd) list.scrollToEnd(false)
    }

    // A new message scrolls to the end, where it stands over the canvas; a
    // replacement in place keeps the count and does not scroll, nor does the
    // first showing, which starts at the end.
    function scrollToEnd(animated) {
        const from = contentY
        // Lays the last rows out; the end itself includes the bottom margin.
        positionViewAtEnd()
        const end = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
        // When the newest exchange and the empty canvas under it are taller
        // than the list, the exchange's top (with none, the canvas's) stays
        // in view. A design stays whole in view, under as much of the message
        // as fits above it.
        // With the empty canvas under it, the exchange counts from the
        // user's message; elsewhere from the newest message.
        const emptyCanvas = list.chat && list.chat.mode === "design" && list.artifactHTML.length === 0
        const newestTop = !footerItem ? end
                        : list.artifactHTML.length > 0 ? end
                        : emptyCanvas ? exchangeTop() - topMargin
                        : footerItem.y - (count > 0 ? newestHeight : 0) - topMargin
        const to = Math.max(originY - topMargin, Math.min(end, newestTop))
        if (!animated || from === to) {
            contentY = to
            return
        }
        contentY = from
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }
    onCountChanged: {
        if (!shown || count === 0)
            return
        followsEnd = true
        scrollToEnd(true)
    }
    // The footer and the list change size as the design, the variants row or
    // a progress row come and go; the end stays in view while it was.
    // Asked again when it runs: the user may have started to scroll since.
    function keepEnd() {
        if (shown && followsEnd && !scrollAnimation.running && !moving)
            scrollToEnd(false)
    }
    onContentHeightChanged: Qt.callLater(keepEnd)
    onHeightChanged: Qt.callLater(keepEnd)
    onMovementEnded: followsEnd = atYEnd
    Component.onCompleted: Qt.callLater(() => { list.shown = true; list.scrollToEnd(false) })
}
