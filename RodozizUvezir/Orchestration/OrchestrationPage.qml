import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The full-window orchestration page over the workflow document: a header
// with its three tab pills and a close button, the shown tab, and while the
// draft differs from the applied document a bar that applies or discards it.
// Each showing makes sure the document is loaded and records in the profile
// that the page was seen. It closes by asking its presenter (`dismissRequested`).
Rectangle {
    id: page
    objectName: "orchestrationPage"

    // The presenter's word on whether the page owns Escape.
    property bool frontmost: true
    readonly property alias pageState: pageModel

    signal dismissRequested()

    Surface.tone: Surface.Dark
    color: pageModel.pageBackground

    OrchestrationPageState {
        id: pageModel
        objectName: "orchestrationPageState"
    }

    Component.onCompleted: pageModel.appear()

    Shortcut {
        sequence: "Escape"
        enabled: page.visible && page.frontmost
        onActivated: page.dismissRequested()
    }

    // Swallows clicks meant for what lies below the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    component SmallChromeButton: AbstractButton {
        id: chrome
        property color tint
        padding: 0
        implicitWidth: label.implicitWidth + 28
        implicitHeight: label.implicitHeight + 12
        opacity: pressed ? 0.6 : 1
        background: Rectangle {
            radius: height / 2
            color: Surface.colours.alpha(chrome.tint, 0.15)
            border.width: 1
            border.color: Surface.colours.alpha(chrome.tint, 0.45)
        }
        contentItem: Text {
            id: label
            text: chrome.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 11
            font.weight: Font.Black
            color: chrome.tint
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "orchestrationHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 16

            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "orchestrationTitle"
                    text: qsTr("Agentic Orchestration")
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Black
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "orchestrationSubtitle"
                    text: qsTr("Training · Workflows · Agent control")
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Surface.colours.textSecondary
                }
            }

            Item { Layout.fillWidth: true }

            Row {
                objectName: "tabSwitcher"
                spacing: 6
                Repeater {
                    model: pageModel.pills
                    delegate: AbstractButton {
                        id: pill
                        required property var modelData
                        objectName: "tabPill_" + modelData.value
                        padding: 0
                        implicitWidth: pillRow.implicitWidth + 28
                        implicitHeight: pillRow.implicitHeight + 12
                        onClicked: pageModel.selectedTab = modelData.value
                        background: Rectangle {
                            objectName: "pillBackground"
                            radius: height / 2
                            color: pill.modelData.fill
                            border.width: 1.5
                            border.color: pill.modelData.border
                            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                        }
                        contentItem: Item {
                            Row {
                                id: pillRow
                                anchors.centerIn: parent
                                spacing: 6
                                DazerorIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: pill.modelData.symbol
                                    size: 11
                                    color: pill.modelData.ink
                                }
                                Text {
                                    objectName: "pillTitle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: pill.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.Black
                                    font.letterSpacing: 0.6
                                    color: pill.modelData.ink
                                }
                            }
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true }

            AbstractButton {
                id: closeButton
                objectName: "orchestrationCloseButton"
                implicitWidth: 26
                implicitHeight: 26
                Accessible.name: qsTr("Close")
                onClicked: page.dismissRequested()
                background: Rectangle {
                    radius: 13
                    color: Surface.colours.ink(0.05)
                    border.width: 1
                    border.color: Surface.colours.ink(0.18)
                }
                contentItem: Item {
                    DazerorIcon {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 11
                        color: Surface.colours.textPrimary
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Surface.colours.ink(0.08)
        }

        Text {
            objectName: "orchestrationStoreNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            visible: text.length > 0
            text: pageModel.storeNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Surface.colours.warning
        }

        Loader {
            id: tabContent
            objectName: "orchestrationTabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A new tab view at every switch: what a tab holds starts afresh.
            sourceComponent: pageModel.selectedTab === "training" ? trainingTab
                           : pageModel.selectedTab === "workflows" ? workflowsTab : agentsTab
        }

        Rectangle {
            visible: pageModel.hasPendingChanges
            Layout.fillWidth: true
            implicitHeight: 1
            color: Surface.colours.ink(0.08)
        }

        Rectangle {
            objectName: "pendingChangesBar"
            visible: pageModel.hasPendingChanges
            Layout.fillWidth: true
            implicitHeight: barRow.implicitHeight + 20
            color: pageModel.black(0.25)

            RowLayout {
                id: barRow
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 12
                DazerorIcon {
                    name: "exclamationmark.triangle.fill"
                    size: 12
                    color: pageModel.amber
                }
                Text {
                    objectName: "pendingChangesText"
                    text: qsTr("You have unsaved changes")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Item { Layout.fillWidth: true }
                SmallChromeButton {
                    objectName: "discardButton"
                    text: qsTr("Discard")
                    tint: Surface.colours.textSecondary
                    onClicked: pageModel.discard()
                }
                SmallChromeButton {
                    objectName: "applyButton"
                    text: qsTr("Apply")
                    tint: pageModel.amber
                    onClicked: pageModel.apply()
                }
            }
        }
    }

    Component { id: agentsTab; OrchestrationAgentsTab {} }
    Component { id: trainingTab; OrchestrationTrainingTab {} }
    Component { id: workflowsTab; OrchestrationWorkflowsTab {} }
}
