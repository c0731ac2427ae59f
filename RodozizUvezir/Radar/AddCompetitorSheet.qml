import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// "Add competitor": a competitor of the user's own for the radar. Escape,
// the close button and "Cancel" close it; Return adds and starts a sweep.
//     AddCompetitorSheet { radar: page.radar; onDismissed: … }
Popup {
    id: sheet

    property alias radar: form.radar
    readonly property alias form: form

    signal dismissed()

    function submitIfAllowed() {
        if (form.canSubmit)
            form.submit()
    }

    Surface.tone: Surface.Dark
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: Math.max(480, Math.min(540, (parent ? parent.width : 540) - 40))
    height: Math.max(460, Math.min(520, (parent ? parent.height : 520) - 40))

    Component.onCompleted: open()
    onOpened: nameField.input.forceActiveFocus()
    onClosed: sheet.dismissed()

    background: Rectangle { objectName: "addSheetBackground"; color: Surface.colours.surface; radius: 10 }

    AddCompetitorForm {
        id: form
        onDismissRequested: sheet.close()
    }

    contentItem: FocusScope {
        focus: true
        Keys.onReturnPressed: sheet.submitIfAllowed()
        Keys.onEnterPressed: sheet.submitIfAllowed()

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: headerRow.implicitHeight + 24
                color: Surface.colours.ink(0.04)
                radius: 10
                RowLayout {
                    id: headerRow
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    Text {
                        objectName: "addSheetTitle"
                        text: "Add competitor"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                    }
                    Item { Layout.fillWidth: true }
                    AbstractButton {
                        objectName: "addSheetClose"
                        implicitWidth: 16
                        implicitHeight: 16
                        onClicked: sheet.close()
                        contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 16; color: Surface.colours.textSecondary }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.3 * 0.15) }

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.bottomMargin: 8
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: parent.width
                    spacing: 14

                    AddCompetitorSection {
                        Layout.topMargin: 14
                        title: "Identity"
                        AddCompetitorField {
                            id: nameField
                            objectName: "nameField"
                            label: "Name"
                            text: form.name
                            onTextEdited: form.name = text
                        }
                        AddCompetitorField {
                            objectName: "vendorField"
                            label: "Vendor"
                            text: form.vendor
                            onTextEdited: form.vendor = text
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Text {
                                Layout.preferredWidth: 150
                                text: "Category"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Surface.colours.textPrimary
                            }
                            ComboBox {
                                objectName: "categoryPicker"
                                Layout.fillWidth: true
                                model: form.categories
                                currentIndex: Math.max(0, form.categories.indexOf(form.category))
                                onActivated: index => form.category = form.categories[index]
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Text {
                                Layout.preferredWidth: 150
                                text: "Threat level"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Surface.colours.textPrimary
                            }
                            Row {
                                objectName: "threatPicker"
                                spacing: 0
                                Repeater {
                                    model: form.threats
                                    delegate: DazerorBorderedButton {
                                        required property string modelData
                                        objectName: "threat-" + modelData
                                        text: modelData.charAt(0).toUpperCase() + modelData.slice(1)
                                        highlighted: form.threatLevel === modelData
                                        focusPolicy: Qt.NoFocus
                                        onClicked: form.threatLevel = modelData
                                    }
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }

                    AddCompetitorSection {
                        title: "Where to look"
                        AddCompetitorField {
                            objectName: "productURLField"
                            label: "Product URL (optional)"
                            text: form.productURL
                            onTextEdited: form.productURL = text
                        }
                        AddCompetitorField {
                            objectName: "newsQueryField"
                            label: "News search query (optional)"
                            help: "DDG search query the nightly sweep runs. Defaults to '<name> update 2026'."
                            text: form.newsQuery
                            onTextEdited: form.newsQuery = text
                        }
                    }

                    AddCompetitorSection {
                        title: "Strategic context"
                        AddCompetitorField {
                            objectName: "edgeField"
                            label: "Our edge (optional)"
                            help: "Short phrase the LLM uses as anchor \u2014 e.g. 'local-first + voice + named agents'."
                            multiLine: true
                            text: form.differentiator
                            onTextEdited: form.differentiator = text
                            onAccepted: sheet.submitIfAllowed()
                        }
                    }

                    Text {
                        objectName: "addError"
                        Layout.fillWidth: true
                        Layout.leftMargin: 18
                        Layout.rightMargin: 18
                        visible: form.errorMsg.length > 0
                        text: form.errorMsg
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Surface.colours.error
                    }
                }
            }

            // Footer
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: footerRow.implicitHeight + 24
                color: Surface.colours.ink(0.04)
                radius: 10
                RowLayout {
                    id: footerRow
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    spacing: 10
                    Item { Layout.fillWidth: true }
                    DazerorBorderedButton {
                        objectName: "cancelButton"
                        text: "Cancel"
                        focusPolicy: Qt.NoFocus
                        onClicked: sheet.close()
                    }
                    DazerorBorderedButton {
                        objectName: "submitButton"
                        text: "Add + sweep"
                        highlighted: true
                        enabled: form.canSubmit
                        opacity: enabled ? 1 : 0.45
                        focusPolicy: Qt.NoFocus
                        onClicked: sheet.submitIfAllowed()
                    }
                }
            }
        }
    }
}
