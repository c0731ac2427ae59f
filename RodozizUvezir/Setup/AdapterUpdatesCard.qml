import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// How the specialist agents' adapters stay current: automatic installs, how
// often the manifest is read, its address, a check now, the running check or
// install, and the installed adapters. The update service and the installer
// do the work; without them only the header and blurb show.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "adapterUpdatesCard"
    label: "REAL-TIME AGENT UPDATES"
    cost: "live"
    tint: Qt.rgba(0.61, 0.84, 0.55, 1)
    blurb: "Your specialist agents (Designer · Reviewer · Builder · Companion) keep learning. New adapter versions install automatically from a public manifest."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1

    AdapterUpdatesCardModel {
        id: updates
        page: card.model
        updates: card.model !== null ? card.model.service("AdapterUpdateService") : null
        installer: card.model !== null ? card.model.service("AdapterInstallerService") : null
        profileStore: card.model !== null ? card.model.service("ProfileStore") : null
    }

    Column {
        objectName: "adapterUpdatesContent"
        width: parent.width
        visible: updates.available
        spacing: 10

        // Toggle
        Column {
            width: parent.width
            spacing: 4

            Switch {
                id: autoInstall
                objectName: "autoInstallSwitch"
                width: parent.width
                padding: 0
                text: "Auto-install new adapter versions"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                checked: updates.updatesEnabled
                onToggled: {
                    updates.setUpdatesEnabled(checked)
                    checked = Qt.binding(() => updates.updatesEnabled)
                }
                contentItem: Text {
                    leftPadding: autoInstall.indicator.width + autoInstall.spacing
                    verticalAlignment: Text.AlignVCenter
                    text: autoInstall.text
                    textFormat: Text.PlainText
                    font: autoInstall.font
                    color: Surface.colours.textPrimary
                    wrapMode: Text.Wrap
                }
            }
            Text {
                width: parent.width
                text: "HTTPS download + SHA-256 verified before any local Ollama install. Adapter files land in the studio's data folder, never elsewhere."
                font.pixelSize: 10
                color: Surface.colours.textSecondary
                wrapMode: Text.Wrap
            }
        }

        CardDivider { width: parent.width }

        // Interval
        RowLayout {
            width: parent.width
            spacing: 8

            DazerorIcon { name: "clock"; size: 13; color: card.tint }
            Text {
                text: "Check every"
                font.pixelSize: 11
                color: Surface.colours.textSecondary
            }
            ComboBox {
                objectName: "intervalPicker"
                Layout.maximumWidth: 140
                Layout.preferredWidth: 140
                font.pixelSize: 11
                model: ["15 minutes", "1 hour", "4 hours", "Daily"]
                currentIndex: updates.intervalIndex
                onActivated: (index) => {
                    updates.chooseInterval(index)
                    currentIndex = Qt.binding(() => updates.intervalIndex)
                }
            }
            Item { Layout.fillWidth: true }
        }

        CardDivider { width: parent.width }

        // Manifest
        Column {
            objectName: "manifestRow"
            width: parent.width
            spacing: 4

            readonly property bool editing: card.model !== null && card.model.showManifestURLEditor

            RowLayout {
                width: parent.width
                spacing: 6

                DazerorIcon { name: "link"; size: 13; color: card.tint }
                Text {
                    text: "Manifest"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Surface.colours.textSecondary
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "manifestChangeButton"
                    text: parent.parent.editing ? "Cancel" : "Change"
                    font.pixelSize: 10
                    onClicked: updates.toggleEditor()
                }
            }

            TextMetrics {
                id: shownURL
                font: manifestText.font
                elide: Text.ElideMiddle
                // Two lines' worth, less a margin for where the wrap falls.
                elideWidth: Math.max(0, manifestText.width * 2 - 24)
                text: updates.manifestURL
            }
            Text {
                id: manifestText
                objectName: "manifestURLText"
                width: parent.width
                visible: !parent.editing
                text: shownURL.elidedText
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 10
                color: Surface.colours.textTertiary
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
            }

            TextField {
                objectName: "manifestURLField"
                width: parent.width
                visible: parent.editing
                placeholderText: "https://example.com/manifests/adapter-manifest.json"
                placeholderTextColor: Surface.colours.textSecondary
                color: Surface.colours.textPrimary
                font.family: "monospace"
                font.pixelSize: 11
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                selectByMouse: true
                text: card.model !== null ? card.model.manifestURLDraft : ""
                onTextEdited: if (card.model !== null) card.model.manifestURLDraft = text
                background: Rectangle {
                    radius: 6
                    color: Surface.colours.ink(0.06)
                    border.width: 1
                    border.color: Surface.colours.ink(0.12)
                }
            }
            RowLayout {
                width: parent.width
                visible: parent.editing
                spacing: 6

                Item { Layout.fillWidth: true }
                Button {
                    objectName: "manifestSaveButton"
                    text: "Save"
                    font.pixelSize: 10
                    highlighted: true
                    enabled: updates.canSave
                    onClicked: updates.save()
                }
            }
        }

        CardDivider { width: parent.width }

        // Check
        RowLayout {
            width: parent.width
            spacing: 6

            Text {
                objectName: "checkLine"
                Layout.fillWidth: true
                text: updates.checkLine
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
            Button {
                objectName: "checkNowButton"
                text: "Check now"
                font.pixelSize: 10
                enabled: !updates.checkDisabled
                onClicked: updates.checkNow()
            }
        }

        // Status
        RowLayout {
            objectName: "updateStatusRow"
            width: parent.width
            visible: updates.statusKind !== ""
            spacing: 6

            BusyIndicator {
                objectName: "updateSpinner"
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                Layout.alignment: Qt.AlignTop
                padding: 0
                visible: running
                running: updates.statusKind === "installing" || updates.statusKind === "checking"
            }
            DazerorIcon {
                Layout.alignment: Qt.AlignTop
                visible: updates.statusKind === "error" || updates.statusKind === "installed"
                name: updates.statusKind === "error" ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                size: 12
                color: updates.statusKind === "error" ? Surface.colours.warning : Surface.colours.success
            }
            Text {
                objectName: "updateStatusText"
                Layout.fillWidth: true
                text: updates.statusText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: updates.statusKind === "error" ? Surface.colours.warning : Surface.colours.textSecondary
                wrapMode: Text.Wrap
            }
        }

        CardDivider { width: parent.width }

        // Installed adapters
        Column {
            objectName: "installedList"
            width: parent.width
            spacing: 6

            Text {
                text: "Installed adapters"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                color: Surface.colours.textSecondary
            }
            Text {
                objectName: "noAdaptersText"
                width: parent.width
                visible: updates.installedRows.length === 0
                text: "No adapters installed yet. New versions land here automatically as Zode1 publishes them."
                font.pixelSize: 10
                color: Surface.colours.textTertiary
                wrapMode: Text.Wrap
            }
            Repeater {
                objectName: "installedRows"
                model: updates.installedRows
                RowLayout {
                    required property var modelData
                    objectName: "installedRow"
                    width: parent.width
                    spacing: 6

                    DazerorIcon { name: "cube.box.fill"; size: 11; color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.8) }
                    Text {
                        objectName: "installedName"
                        Layout.fillWidth: true
                        text: modelData.modelName
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 10
                        color: Surface.colours.textPrimary
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "installedWhen"
                        text: modelData.when
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        color: Surface.colours.textTertiary
                    }
                }
            }
            Text {
                objectName: "olderLine"
                visible: text.length > 0
                text: updates.olderLine
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Surface.colours.textTertiary
            }
        }
    }
}
