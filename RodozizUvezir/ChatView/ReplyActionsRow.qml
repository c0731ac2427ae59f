import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The row under an agent's reply: read aloud, then thumbs up, thumbs down and
// star. The ratings belong to the agent addressed now and are read from the
// profile each time, so equal replies show the same rating.
RowLayout {
    id: row

    required property ChatReplyActions actions
    required property string messageID
    required property string body
    required property string prose

    readonly property bool playing: actions.speakingMessageID.length > 0 && actions.isPlaying(messageID)
    readonly property string rating: (actions.feedbackRevision, actions.feedbackStateOf(body))

    spacing: 6

    Item { Layout.fillWidth: true }

    ReplyChip {
        objectName: "speakChip"
        symbol: "speaker.wave.2"
        tint: Surface.colours.cyan
        active: row.playing
        enabled: row.actions.speakAvailable
        help: row.actions.speakHelp(row.playing)
        onClicked: row.actions.tapSpeak(row.messageID, row.prose)
    }

    Repeater {
        model: [
            { value: "up", symbol: "hand.thumbsup", tint: Surface.colours.success },
            { value: "down", symbol: "hand.thumbsdown", tint: Surface.colours.error },
            { value: "saved", symbol: "star", tint: Surface.colours.yellow }
        ]
        ReplyChip {
            required property var modelData
            objectName: modelData.value + "Chip"
            symbol: modelData.symbol
            tint: modelData.tint
            active: row.rating === modelData.value
            help: row.actions.feedbackHelp(modelData.value, active)
            onClicked: row.actions.tapFeedback(row.body, modelData.value)
        }
    }
}
