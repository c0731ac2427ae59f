import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The trained adapters the Designer's status knows, newest first, with a
// re-scan and a way to each adapter's folder. Holds no state: everything
// follows the status service's published values. A host (a popup) sets
// `status` and sizes itself to this.
Rectangle {
    id: popover

    property DesignerAdapterStatusService status: null
    readonly property int ollamaCount: status ? status.ollamaAdapterCount : 0
    readonly property int macCount: status ? status.macAdapterCount : 0
    readonly property bool empty: rows.count === 0

    objectName: "adapterInductionPopover"
    // A popup sizes itself to its content's implicit size.
    implicitWidth: 360
    width: 360
    implicitHeight: content.implicitHeight + 28
    height: implicitHeight
    radius: 10
    // The plain surface: the blue pill's text needs all the light it can get behind it.
    color: Surface.colours.surface
    border.color: Surface.colours.border

    component LanePill: Rectangle {
        id: pill
        property alias text: pillText.text
        property color tint
        property color ink
        implicitWidth: pillText.implicitWidth + 10
        implicitHeight: pillText.implicitHeight + 2
        radius: 4
        color: Surface.colours.alpha(tint, 0.1)
        border.color: Surface.colours.alpha(tint, 0.35)
        border.width: 0.5
        Text {
            id: pillText
            objectName: "pillText"
            anchors.centerIn: parent
            font.pixelSize: 9
            font.weight: Font.DemiBold
            color: pill.ink
        }
    }

    component IconButton: ToolButton {
        id: button
        property string symbol
        property string tip
        flat: true
        padding: 2
        implicitWidth: 20
        implicitHeight: 20
        background: null
        contentItem: DazerorIcon {
            name: button.symbol
            size: 11
            color: button.hovered ? Surface.colours.textPrimary : Surface.colours.textSecondary
        }
        ToolTip.text: tip
        ToolTip.visible: hovered
        ToolTip.delay: 500
    }

    AdapterListModel {
        id: rows
        status: popover.status
        readonly property int count: popover.status ? popover.status.recentCount : 0
    }

    ColumnLayout {
        id: content
        x: 14
        y: 14
        width: popover.width - 28
        spacing: 10

        RowLayout {
            objectName: "adapterHeader"
            Layout.fillWidth: true
            spacing: 6
            DazerorIcon {
                name: "brain.head.profile"
                size: 14
                color: Surface.colours.purple
            }
            Text {
                objectName: "adapterTitle"
                text: "Trained adapters"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "rescanButton"
                symbol: "arrow.clockwise"
                tip: "Re-scan for new adapters"
                onClicked: if (popover.status) popover.status.refresh()
            }
        }

        Text {
            objectName: "emptyText"
            visible: popover.empty
            Layout.maximumWidth: 320
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "No adapters trained yet. Accept designs (Build Interface) to start the flywheel."
            font.pixelSize: 11
            color: Surface.colours.textSecondary
        }

        RowLayout {
            objectName: "summaryLine"
            visible: !popover.empty
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "totalText"
                text: (popover.ollamaCount + popover.macCount) + " total"
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Surface.colours.textSecondary
            }
            LanePill {
                objectName: "cloudPill"
                visible: popover.ollamaCount > 0
                text: "Cloud · " + popover.ollamaCount
                tint: Surface.colours.blue
                ink: Surface.colours.accent
            }
            LanePill {
                objectName: "localPill"
                visible: popover.macCount > 0
                text: "Local · " + popover.macCount
                tint: Surface.colours.purple
                ink: Surface.colours.purple
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle {
            visible: !popover.empty
            Layout.fillWidth: true
            implicitHeight: 1
            color: Surface.colours.border
        }

        ScrollView {
            id: scroller
            objectName: "adapterScroller"
            visible: !popover.empty
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(260, list.contentHeight)
            clip: true
            ScrollBar.vertical.policy: list.contentHeight > 260 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

            ListView {
                id: list
                objectName: "adapterRows"
                model: rows
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds

                delegate: RowLayout {
                    id: row
                    required property int index
                    required property string modelName
                    required property string dateText
                    required property string pairsText
                    required property string laneText
                    required property bool localLane

                    objectName: "adapterRow"
                    width: ListView.view.width - 12
                    spacing: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 2
                        // Sized by hand rather than by a row layout, which at
                        // times handed the name no width at all.
                        Item {
                            Layout.fillWidth: true
                            implicitHeight: Math.max(rowName.implicitHeight, rowPill.implicitHeight)
                            // Whole whenever the row has the room: shortened in
                            // the middle only when the name is wider than the row.
                            Text {
                                id: rowName
                                objectName: "rowName"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(0, Math.min(implicitWidth, parent.width - rowPill.implicitWidth - 6))
                                text: row.modelName
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Surface.colours.textPrimary
                            }
                            LanePill {
                                id: rowPill
                                objectName: "rowPill"
                                x: rowName.width + 6
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.laneText
                                tint: row.localLane ? Surface.colours.purple : Surface.colours.blue
                                ink: row.localLane ? Surface.colours.purple : Surface.colours.accent
                            }
                        }
                        RowLayout {
                            spacing: 6
                            Text {
                                objectName: "rowDate"
                                text: row.dateText
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: Surface.colours.textSecondary
                            }
                            Text {
                                text: "·"
                                font.pixelSize: 10
                                color: Surface.colours.textTertiary
                            }
                            Text {
                                objectName: "rowPairs"
                                text: row.pairsText
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: Surface.colours.textSecondary
                            }
                        }
                    }

                    IconButton {
                        objectName: "revealButton"
                        Layout.alignment: Qt.AlignTop
                        symbol: "folder"
                        tip: "Reveal adapter dir in file manager"
                        onClicked: rows.reveal(row.index)
                    }
                }
            }
        }
    }
}
