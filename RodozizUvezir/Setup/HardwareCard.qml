import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// This machine's and the cluster hosts' memory budgets, the tensor-split
// switch and the re-probe row. Everything shown is the profiler's and the
// profile's; without the profiler only the header and blurb show.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "hardwareCard"
    label: "HARDWARE & MEMORY"
    cost: "live"
    tint: Qt.rgba(0.42, 0.74, 0.96, 1)
    blurb: "Live memory budget across your machine and any reachable cluster hosts. Multi-LLM combinations are gated on this — Dazeror only lets you pick selections that actually fit."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1

    HardwareCardModel {
        id: hardware
        profiler: card.model !== null ? card.model.service("HardwareProfiler") : null
        profileStore: card.model !== null ? card.model.service("ProfileStore") : null
    }

    Column {
        objectName: "hardwareContent"
        width: parent.width
        visible: hardware.available
        spacing: 10

        RowLayout {
            objectName: "machineRow"
            width: parent.width
            spacing: 10

            DazerorIcon {
                Layout.preferredWidth: 22
                Layout.alignment: Qt.AlignTop
                name: "memorychip"
                size: 16
                color: card.tint
            }
            Column {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    text: "This machine"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Repeater {
                    model: hardware.machineLines
                    Text {
                        required property string modelData
                        required property int index
                        objectName: "machineLine" + index
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: index === 0 && hardware.machineLines.length > 1 ? Surface.colours.textSecondary
                                                                                 : Surface.colours.textTertiary
                    }
                }
            }
        }

        CardDivider { width: parent.width }

        Column {
            objectName: "clusterHosts"
            width: parent.width
            spacing: 6

            Text {
                text: "Cluster hosts"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                color: Surface.colours.textSecondary
            }
            Repeater {
                model: hardware.clusterRows
                RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "clusterRow" + index
                    width: parent.width
                    spacing: 8

                    StatusDot {
                        role: modelData.online ? "green" : "grey"
                    }
                    Text {
                        objectName: "clusterText"
                        Layout.fillWidth: true
                        text: modelData.text
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: modelData.online ? Surface.colours.success : Surface.colours.textSecondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Text {
                width: parent.width
                topPadding: 2
                text: "Cluster hosts are optional. When reachable, Dazeror can place oversized models there instead of this machine."
                font.pixelSize: 10
                color: Surface.colours.textTertiary
                wrapMode: Text.Wrap
            }
        }

        CardDivider { width: parent.width }

        Column {
            width: parent.width
            spacing: 4

            RowLayout {
                width: parent.width
                spacing: 6

                DazerorIcon {
                    name: "cpu.fill"
                    size: 14
                    color: card.tint
                }
                Switch {
                    id: tensorSwitch
                    objectName: "tensorSplitSwitch"
                    Layout.fillWidth: true
                    padding: 0
                    text: "Tensor parallelism (advanced)"
                    font.pixelSize: 12
                    checked: hardware.tensorSplit
                    onToggled: {
                        hardware.setTensorSplit(checked)
                        checked = Qt.binding(() => hardware.tensorSplit)
                    }
                    contentItem: Text {
                        leftPadding: tensorSwitch.indicator.width + tensorSwitch.spacing
                        verticalAlignment: Text.AlignVCenter
                        text: tensorSwitch.text
                        textFormat: Text.PlainText
                        font: tensorSwitch.font
                        color: Surface.colours.textPrimary
                    }
                }
            }
            Text {
                width: parent.width
                text: "Allow oversized models to split across CPU + GPU on the same host. Slower per-token but works for models larger than your VRAM. Default off."
                font.pixelSize: 10
                color: Surface.colours.textSecondary
                wrapMode: Text.Wrap
            }
        }

        CardDivider { width: parent.width }

        RowLayout {
            width: parent.width
            spacing: 6

            Text {
                objectName: "probeLine"
                Layout.fillWidth: true
                text: hardware.probeLine
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
            Button {
                objectName: "reprobeButton"
                text: "Re-probe"
                font.pixelSize: 10
                onClicked: hardware.reprobe()
            }
        }
    }
}
