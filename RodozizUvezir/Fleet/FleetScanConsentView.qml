import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The first-run stage that asks before the studio maps this machine and the
// local network: what will be read, the scan while it runs, what it found.
// The rules are the model's; this draws them and forwards the presses.
Item {
    id: view
    objectName: "fleetScanConsentView"

    readonly property FleetScanConsentModel model: consent
    readonly property color accent: Qt.rgba(0.031, 0.569, 0.698, 1)
    readonly property color background: Qt.rgba(0.039, 0.039, 0.039, 1)

    Surface.tone: Surface.Dark

    FleetScanConsentModel {
        id: consent
    }

    // One line of a card: an accent symbol in a 22-wide slot, a title over a
    // quieter subtitle.
    component FeatureRow: Row {
        id: row
        property string icon
        property string title
        property string subtitle
        spacing: 12

        Item {
            width: 22
            height: rowText.height
            DazerorIcon {
                anchors.centerIn: parent
                name: row.icon
                size: 15
                color: view.accent
            }
        }
        Column {
            id: rowText
            width: row.width - 34
            spacing: 1
            Text {
                objectName: row.objectName + "Title"
                width: parent.width
                elide: Text.ElideRight
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Surface.colours.ink(1)
            }
            Text {
                objectName: row.objectName + "Subtitle"
                width: parent.width
                elide: Text.ElideRight
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Surface.colours.ink(0.5)
            }
        }
    }

    // A capsule button: filled with the accent, or outlined.
    component Capsule: DazerorPress {
        id: capsule
        property string label
        property bool filled: true
        property real sideInset: 22
        implicitWidth: capsuleText.implicitWidth + 2 * sideInset
        implicitHeight: capsuleText.implicitHeight + 22
        background: Rectangle {
            radius: height / 2
            color: capsule.filled ? view.accent : "transparent"
            border.width: capsule.filled ? 0 : 1
            border.color: Surface.colours.ink(0.2)
        }
        contentItem: Item {
            Text {
                id: capsuleText
                objectName: capsule.objectName + "Text"
                anchors.centerIn: parent
                text: capsule.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: capsule.filled ? Font.DemiBold : Font.Medium
                // The palette's ink for labels on an accent fill: white on
                // this teal would read at only 3.7:1.
                color: capsule.filled ? Surface.colours.onAccent : Surface.colours.ink(0.7)
            }
        }
    }

    // One phase's content: it fades in and out as the phase changes.
    component PhasePane: Column {
        property string phase
        readonly property bool current: consent.phase === phase
        width: parent.width
        opacity: current ? 1 : 0
        visible: opacity > 0
        enabled: current
        Behavior on opacity {
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: view.background
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, stage.height + 64)
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: stage
            width: Math.min(view.width - 80, 540)
            height: Math.max(intro.height, scanning.height, done.height)
            x: (view.width - width) / 2
            y: Math.max(32, (view.height - height) / 2)

            PhasePane {
                id: intro
                objectName: "introPhase"
                phase: "intro"
                spacing: 22

                DazerorIcon {
                    name: "point.3.connected.trianglepath.dotted"
                    size: 34
                    color: view.accent
                }
                Column {
                    width: parent.width
                    spacing: 10
                    Text {
                        objectName: "introTitle"
                        width: parent.width
                        text: qsTr("Map your Dazeror")
                        font.pixelSize: 30
                        font.weight: Font.DemiBold
                        color: Surface.colours.ink(1)
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "introBody"
                        width: parent.width
                        text: qsTr("O can run on more than this machine. Let it map your hardware — this machine's processor, GPU and memory, plus the devices on your network — so it knows everywhere it can think.")
                        font.pixelSize: 15
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 21
                        color: Surface.colours.ink(0.7)
                        wrapMode: Text.Wrap
                    }
                }
                Rectangle {
                    objectName: "featureCard"
                    width: parent.width
                    height: features.height + 32
                    radius: 14
                    color: Surface.colours.ink(0.04)
                    Column {
                        id: features
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12
                        FeatureRow {
                            objectName: "machineFeature"
                            width: parent.width
                            icon: "cpu"
                            title: qsTr("This machine")
                            subtitle: qsTr("Processor · GPU · memory · storage")
                        }
                        FeatureRow {
                            objectName: "nearbyFeature"
                            width: parent.width
                            icon: "wifi"
                            title: qsTr("Nearby devices")
                            subtitle: qsTr("Phones, PCs and anything on your network")
                        }
                        FeatureRow {
                            objectName: "peersFeature"
                            width: parent.width
                            icon: "memorychip"
                            title: qsTr("Compute peers")
                            subtitle: qsTr("Hosts running a local model O can borrow")
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 10
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lock.fill"
                        size: 13
                        color: view.accent
                    }
                    Text {
                        objectName: "privacyLine"
                        width: parent.width - 23
                        text: qsTr("Everything stays on this machine. Nothing is uploaded — not to us, not to anyone.")
                        font.pixelSize: 12
                        color: Surface.colours.ink(0.6)
                        wrapMode: Text.Wrap
                    }
                }
                Row {
                    spacing: 12
                    topPadding: 4
                    Capsule {
                        objectName: "skipButton"
                        label: qsTr("Skip for now")
                        filled: false
                        sideInset: 18
                        onClicked: consent.skip()
                    }
                    Capsule {
                        objectName: "scanButton"
                        label: qsTr("Scan my Dazeror")
                        onClicked: consent.scan()
                    }
                }
            }

            PhasePane {
                id: scanning
                objectName: "scanningPhase"
                phase: "scanning"
                spacing: 20
                y: Math.max(0, (stage.height - height) / 2)

                BusyIndicator {
                    objectName: "scanSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: scanning.current
                    implicitWidth: 56
                    implicitHeight: 56
                    palette.dark: view.accent
                }
                Text {
                    objectName: "scanningTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Mapping your Dazeror…")
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: Surface.colours.ink(1)
                }
                Text {
                    id: progressLine
                    objectName: "progressLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: consent.progressText
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Surface.colours.ink(0.6)
                    wrapMode: Text.Wrap
                    Behavior on text {
                        SequentialAnimation {
                            NumberAnimation { target: progressLine; property: "opacity"; to: 0; duration: 125; easing.type: Easing.InOutQuad }
                            PropertyAction {}
                            NumberAnimation { target: progressLine; property: "opacity"; to: 1; duration: 125; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }

            PhasePane {
                id: done
                objectName: "donePhase"
                phase: "done"
                spacing: 20

                DazerorIcon {
                    name: "checkmark.seal.fill"
                    size: 34
                    color: view.accent
                }
                Column {
                    width: parent.width
                    spacing: 8
                    Text {
                        objectName: "doneTitle"
                        width: parent.width
                        text: qsTr("Your Dazeror is mapped")
                        font.pixelSize: 26
                        font.weight: Font.DemiBold
                        color: Surface.colours.ink(1)
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "countLine"
                        width: parent.width
                        text: consent.countLine
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: Surface.colours.ink(0.7)
                        wrapMode: Text.Wrap
                    }
                }
                Rectangle {
                    objectName: "machineCard"
                    visible: consent.hasThisMachine
                    width: parent.width
                    height: machineRow.height + 28
                    radius: 12
                    color: Surface.colours.ink(0.04)
                    FeatureRow {
                        id: machineRow
                        objectName: "machine"
                        x: 14
                        width: parent.width - 28
                        y: 14
                        icon: "laptopcomputer"
                        title: consent.machineName
                        subtitle: consent.machineSubtitle
                    }
                }
                Text {
                    objectName: "brainHint"
                    width: parent.width
                    text: qsTr("Open the Brain any time to see your fleet orbit O.")
                    font.pixelSize: 13
                    color: Surface.colours.ink(0.5)
                    wrapMode: Text.Wrap
                }
                Item {
                    width: 1
                    height: continueButton.height + 4
                    Capsule {
                        id: continueButton
                        objectName: "continueButton"
                        y: 4
                        label: qsTr("Continue")
                        sideInset: 24
                        onClicked: consent.finish()
                    }
                }
            }
        }
    }
}
