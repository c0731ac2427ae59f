import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One agent's full soul over the cast page: its soul dashboard on the left
// and its growth sections on the right, with a divider the user can drag.
// "Done", Escape or a click outside close it.
//     CastSoulSheet { agentID: "designer"; title: "Designer · soul"; driftBridge: DriftBridgeService }
Popup {
    id: sheet

    property string agentID
    property string title
    property QtObject driftBridge

    readonly property real dashboardMinimumWidth: 640
    readonly property real sectionsMinimumWidth: 360
    readonly property url soulSections: PartnerViews.url("AgentSoulSectionsView")

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    anchors.centerIn: Overlay.overlay
    // At least 1100 × 700, else as large as the window leaves room for.
    width: Math.max(1100, parent ? Math.min(1400, parent.width - 40) : 0)
    height: Math.max(700, parent ? Math.min(900, parent.height - 40) : 0)

    background: Rectangle {
        color: Surface.colours.surface
        radius: 10
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            objectName: "soulSheetBar"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Text {
                objectName: "soulSheetTitle"
                text: sheet.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "soulSheetDone"
                text: qsTr("Done")
                onClicked: sheet.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Surface.colours.border
            opacity: 0.3
        }

        SplitView {
            id: split
            objectName: "soulSheetSplit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            SoulDashboardView {
                objectName: "soulSheetDashboard"
                SplitView.minimumWidth: sheet.dashboardMinimumWidth
                SplitView.fillWidth: true
                agentID: sheet.agentID
                driftBridge: sheet.driftBridge
            }

            Rectangle {
                objectName: "soulSheetSections"
                SplitView.minimumWidth: sheet.sectionsMinimumWidth
                SplitView.preferredWidth: sheet.sectionsMinimumWidth + 60
                color: Surface.colours.surface

                ScrollView {
                    id: sectionsScroller
                    anchors.fill: parent
                    contentWidth: availableWidth
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    Loader {
                        objectName: "soulSectionsPlace"
                        readonly property string agentID: sheet.agentID
                        x: 20
                        y: 20
                        width: sectionsScroller.availableWidth - 40
                        height: item ? item.implicitHeight : 0
                        source: sheet.soulSections
                        onLoaded: item.agentID = Qt.binding(() => sheet.agentID)
                    }
                }
            }
        }
    }
}
