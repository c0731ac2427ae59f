import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// Full-duplex voice over the whole window: the local voice server's page
// when it answers, otherwise how to start it and a Retry. Escape (while this
// view is the frontmost) and the back button close it.
Rectangle {
    id: view

    property bool isOpen: false
    property bool frontmost: false

    Surface.tone: Surface.Dark
    color: voice.background

    MoshiVoiceState {
        id: voice
        objectName: "moshiVoiceState"
    }

    function close() { view.isOpen = false }

    Component.onCompleted: voice.check()

    Shortcut {
        objectName: "moshiVoiceEscape"
        sequences: ["Escape"]
        enabled: view.isOpen && view.frontmost
        onActivated: view.close()
    }

    // Clicks stop here rather than reaching the window beneath.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    // The page starts below the bar: the server's own heading would
    // otherwise run under the back button and the status pill.
    Loader {
        objectName: "moshiVoicePage"
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: voice.serverUp
        sourceComponent: WebViewHost {
            view: Component { MoshiWebView {} }
            properties: ({ voice: voice, address: voice.serverUrl })
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: !voice.serverUp
        spacing: 14

        BusyIndicator {
            objectName: "moshiVoiceSpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: voice.checking
            running: visible
        }
        Text {
            objectName: "moshiVoiceConnecting"
            Layout.alignment: Qt.AlignHCenter
            visible: voice.checking
            text: "Connecting to Moshi…"
            font.pixelSize: 15
            font.weight: Font.Medium
            color: Surface.colours.textPrimary
        }
        DazerorIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: !voice.checking
            name: "waveform.slash"
            size: 34
            color: Surface.colours.textSecondary
        }
        Text {
            objectName: "moshiVoiceNotRunning"
            Layout.alignment: Qt.AlignHCenter
            visible: !voice.checking
            text: "Moshi voice server isn't running"
            font.pixelSize: 15
            font.weight: Font.Medium
            color: Surface.colours.textPrimary
        }
        Text {
            objectName: "moshiVoiceHint"
            Layout.alignment: Qt.AlignHCenter
            visible: !voice.checking
            text: "Start it from a terminal:  ~/.claude/bin/moshi-server.sh"
            font.family: "monospace"
            font.pixelSize: 12
            color: Surface.colours.textSecondary
        }
        // The prominent form: filled with the palette's cyan.
        DazerorBorderedButton {
            id: retry
            objectName: "moshiVoiceRetry"
            Layout.alignment: Qt.AlignHCenter
            visible: !voice.checking
            text: "Retry"
            font.pixelSize: 13
            font.weight: Font.Medium
            leftPadding: 16
            rightPadding: 16
            topPadding: 6
            bottomPadding: 6
            textColour: Surface.colours.onAccent
            background: Rectangle {
                objectName: "moshiVoiceRetryFill"
                implicitHeight: 28
                radius: 6
                color: Surface.colours.cyan
                opacity: retry.down ? 0.8 : 1
            }
            onClicked: voice.check()
        }
    }

    RowLayout {
        id: topBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 18

        DazerorPress {
            objectName: "moshiVoiceBack"
            onClicked: view.close()
            background: Rectangle {
                radius: height / 2
                color: Surface.colours.ink(0.08)
                border.width: 1
                border.color: Surface.colours.ink(0.14)
            }
            contentItem: Row {
                leftPadding: 14
                rightPadding: 14
                topPadding: 8
                bottomPadding: 8
                spacing: 7
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.left"
                    size: 12
                    color: Surface.colours.textPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Voice · full-duplex"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Surface.colours.textPrimary
                }
            }
        }

        Item { Layout.fillWidth: true }

        Rectangle {
            objectName: "moshiVoicePill"
            implicitWidth: pillRow.implicitWidth + 24
            implicitHeight: pillRow.implicitHeight + 14
            radius: height / 2
            color: Surface.colours.ink(0.06)
            border.width: 1
            border.color: Surface.colours.ink(0.12)
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 7
                Rectangle {
                    objectName: "moshiVoiceDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: voice.serverUp ? Surface.colours.success : Surface.colours.warning
                }
                Text {
                    objectName: "moshiVoicePillText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: voice.pillText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Surface.colours.cyan
                }
            }
        }
    }
}
