import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The first stage: a short introduction of the studio and its team beside a
// card with the ways to make the local profile. Every way ends in the store's
// createProfile; its lastError is the one message line under the field.
Item {
    id: view
    objectName: "signUpView"

    readonly property var lastError: controller.profileStore ? controller.profileStore.lastError : null
    readonly property bool hasMessage: lastError !== null && lastError !== undefined
    // The cast's avatar when this build has it; otherwise a disc with the initial.
    readonly property Component avatarComponent: PartnerViews.has("AgentAvatar")
                                                  ? Qt.createComponent(PartnerViews.url("AgentAvatar")) : null
    readonly property var team: [
        { id: "companion", name: qsTr("Companion"), role: qsTr("guides you") },
        { id: "designer", name: qsTr("Designer"), role: qsTr("builds UI") },
        { id: "reviewer", name: qsTr("Reviewer"), role: qsTr("audits a11y") },
        { id: "builder", name: qsTr("Builder"), role: qsTr("ships code") }
    ]

    Surface.tone: Surface.Dark

    SignUpController {
        id: controller
    }

    function submit() {
        controller.submitEmail(emailField.text)
    }

    Component.onCompleted: Qt.callLater(() => emailField.forceActiveFocus())

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.16, 0.12, 0.28, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.06, 0.07, 0.12, 1) }
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: 32

        // ---- Introduction ----------------------------------------------------
        Column {
            id: leftPanel
            objectName: "leftPanel"
            width: 380
            anchors.verticalCenter: parent.verticalCenter
            spacing: 18

            Column {
                width: parent.width
                spacing: 8
                bottomPadding: 8
                Text {
                    text: "DAZEROR"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 3
                    color: Surface.colours.textSecondary
                }
                Text {
                    text: qsTr("Design with agents.")
                    font.pixelSize: 36
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("Four specialists. Trained on your taste. Run on your machine.")
                    font.pixelSize: 14
                    color: Surface.colours.textSecondary
                }
            }

            Column {
                spacing: 12
                Text {
                    text: qsTr("Your team")
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.8
                    color: Surface.colours.textTertiary
                }
                Row {
                    spacing: 14
                    Repeater {
                        model: view.team
                        delegate: Column {
                            required property var modelData
                            objectName: "agentCell_" + modelData.id
                            width: 78
                            spacing: 6

                            Loader {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 56
                                height: 56
                                sourceComponent: view.avatarComponent !== null ? view.avatarComponent : initialDisc
                                onLoaded: {
                                    for (const [name, value] of [["agentID", modelData.id], ["size", 56]]) {
                                        if (name in item)
                                            item[name] = value
                                    }
                                }
                                Component {
                                    id: initialDisc
                                    Rectangle {
                                        radius: width / 2
                                        color: Surface.colours.ink(0.10)
                                        border.width: 1
                                        border.color: Surface.colours.ink(0.16)
                                        Text {
                                            anchors.centerIn: parent
                                            text: modelData.name.charAt(0)
                                            textFormat: Text.PlainText
                                            font.pixelSize: 24
                                            font.weight: Font.DemiBold
                                            color: Surface.colours.textPrimary
                                        }
                                    }
                                }
                            }
                            Text {
                                objectName: "agentName"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Surface.colours.textPrimary
                            }
                            Text {
                                objectName: "agentRole"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.role
                                textFormat: Text.PlainText
                                font.pixelSize: 9
                                color: Surface.colours.textTertiary
                            }
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: tip.implicitHeight + 24
                radius: 10
                color: Surface.colours.ink(0.04)
                border.width: 1
                border.color: Surface.colours.ink(0.08)
                Row {
                    id: tip
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    DazerorIcon {
                        name: "sparkles"
                        size: 13
                        color: Qt.rgba(0.78, 0.66, 0.94, 1)
                    }
                    Column {
                        width: parent.width - 23
                        spacing: 4
                        Text {
                            text: qsTr("They learn YOUR taste.")
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("Trained by Claude. Every thumb up + iteration teaches them what good looks like in your work.")
                            font.pixelSize: 11
                            color: Surface.colours.textSecondary
                        }
                    }
                }
            }
        }

        // ---- Card --------------------------------------------------------------
        Rectangle {
            id: card
            objectName: "signInCard"
            width: 380
            height: cardColumn.implicitHeight + 56
            anchors.verticalCenter: parent.verticalCenter
            radius: 18
            color: Qt.rgba(0, 0, 0, 0.55)
            border.width: 1
            border.color: Surface.colours.ink(0.08)

            Column {
                id: cardColumn
                x: 28
                y: 28
                width: parent.width - 56
                spacing: 16

                Column {
                    spacing: 4
                    bottomPadding: 4
                    Text {
                        text: qsTr("Sign in")
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        objectName: "cardSubtitle"
                        text: qsTr("One click. Your profile lives on this machine.")
                        font.pixelSize: 11
                        color: Surface.colours.textSecondary
                    }
                }

                DazerorPress {
                    id: googleButton
                    objectName: "googleButton"
                    width: parent.width
                    height: 44
                    Surface.tone: Surface.Light
                    onClicked: controller.continueWithGoogle()
                    background: Rectangle {
                        radius: 8
                        color: Surface.colours.alpha(Colours.light.surface, 0.96)
                    }
                    contentItem: Item {
                        Row {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            // "G" in the four colours of the brand, top-leading to bottom-trailing.
                            Canvas {
                                objectName: "googleGlyph"
                                width: 20
                                height: 20
                                onPaint: {
                                    const ctx = getContext("2d")
                                    ctx.reset()
                                    const fill = ctx.createLinearGradient(0, 0, width, height)
                                    fill.addColorStop(0, Qt.rgba(0.26, 0.52, 0.96, 1))
                                    fill.addColorStop(0.33, Qt.rgba(0.92, 0.26, 0.21, 1))
                                    fill.addColorStop(0.66, Qt.rgba(0.98, 0.74, 0.02, 1))
                                    fill.addColorStop(1, Qt.rgba(0.20, 0.66, 0.33, 1))
                                    ctx.fillStyle = fill
                                    ctx.font = "900 16px sans-serif"
                                    ctx.textAlign = "center"
                                    ctx.textBaseline = "middle"
                                    ctx.fillText("G", width / 2, height / 2 + 1)
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Continue with Google")
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Surface.colours.textPrimary
                            }
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: 10
                    topPadding: 2
                    bottomPadding: 2
                    Rectangle {
                        width: (parent.width - orEmail.width - 20) / 2
                        height: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: Surface.colours.ink(0.10)
                    }
                    Text {
                        id: orEmail
                        text: qsTr("OR EMAIL")
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.5
                        color: Surface.colours.textTertiary
                    }
                    Rectangle {
                        width: (parent.width - orEmail.width - 20) / 2
                        height: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: Surface.colours.ink(0.10)
                    }
                }

                Column {
                    width: parent.width
                    spacing: 6
                    TextField {
                        id: emailField
                        objectName: "emailField"
                        width: parent.width
                        focus: true
                        placeholderText: "you@example.com"
                        placeholderTextColor: Surface.colours.textTertiary
                        color: Surface.colours.textPrimary
                        selectionColor: Surface.colours.accent
                        selectedTextColor: Surface.colours.onAccent
                        font.pixelSize: 14
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 10
                        bottomPadding: 10
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        background: Rectangle {
                            radius: 8
                            color: Surface.colours.ink(0.06)
                            border.width: 1
                            border.color: Surface.colours.ink(0.10)
                        }
                        onAccepted: view.submit()
                    }
                    Text {
                        objectName: "messageLine"
                        width: parent.width
                        visible: view.hasMessage
                        text: view.hasMessage ? String(view.lastError) : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 10
                        color: Surface.colours.warning
                    }
                }

                DazerorPress {
                    id: continueButton
                    objectName: "continueButton"
                    width: parent.width
                    height: 40
                    enabled: controller.continueEnabled(emailField.text)
                    onClicked: view.submit()
                    background: Rectangle {
                        radius: 8
                        // The brand's violet, deepened so its label reads at 4.5:1.
                        color: Qt.rgba(0.48, 0.30, 0.85, 1)
                        // Only the fill fades while disabled: a faded label would be unreadable.
                        opacity: continueButton.enabled ? 1 : 0.5
                    }
                    contentItem: Item {
                        Text {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Continue")
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        DazerorIcon {
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.right"
                            size: 12
                            color: Surface.colours.textPrimary
                        }
                    }
                }

                Column {
                    spacing: 3
                    Text {
                        objectName: "footerReuse"
                        text: qsTr("Your ID will be reused for Ollama Cloud + other services.")
                        font.pixelSize: 9
                        color: Surface.colours.textTertiary
                    }
                    Text {
                        objectName: "footerPrivacy"
                        text: qsTr("No tracking. No backend. Nothing leaves your machine.")
                        font.pixelSize: 9
                        color: Surface.colours.textTertiary
                    }
                }
            }
        }
    }
}
