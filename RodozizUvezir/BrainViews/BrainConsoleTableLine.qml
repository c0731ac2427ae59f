import QtQuick
import RodozizUvezir

// One line of the spend and savings table: agent, service, tokens, then
// after the gap spent and saved. The header and the totals line use it too,
// so the columns line up. The number columns take the widths they are given;
// the two name columns give way when those grow.
Item {
    id: line

    property var cells: ["", "", "", "", ""]
    property var widths: [70, 70, 60, 56, 56]
    property bool header: false
    property bool totals: false
    // The palette text role of the service's colour.
    property string serviceRole: "textSecondary"

    readonly property real numbersWidth: widths[2] + widths[3] + widths[4]
    readonly property real nameWidth: Math.max(24, Math.min(widths[0], (width - numbersWidth) / 2))
    readonly property int size: header ? 9 : 11
    readonly property color plain: header ? Surface.colours.textTertiary : Surface.colours.textPrimary

    implicitHeight: Math.max(agentCell.implicitHeight, spentCell.implicitHeight)

    Text {
        id: agentCell
        objectName: "agentCell"
        width: line.nameWidth
        text: line.cells[0]
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: line.totals ? 10 : line.size
        font.weight: line.header || line.totals ? Font.DemiBold : Font.Normal
        color: line.totals ? Surface.colours.textTertiary : line.plain
    }
    Text {
        objectName: "serviceCell"
        x: line.nameWidth
        width: line.nameWidth
        text: line.cells[1]
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: line.size
        font.weight: line.header ? Font.DemiBold : Font.Normal
        color: line.header ? line.plain : Surface.colours[line.serviceRole]
    }
    Text {
        objectName: "tokensCell"
        x: 2 * line.nameWidth
        width: line.widths[2]
        horizontalAlignment: Text.AlignRight
        text: line.cells[2]
        textFormat: Text.PlainText
        font.pixelSize: line.size
        font.weight: line.header ? Font.DemiBold : Font.Normal
        color: line.plain
    }
    Text {
        id: spentCell
        objectName: "spentCell"
        x: line.width - line.widths[4] - line.widths[3]
        width: line.widths[3]
        horizontalAlignment: Text.AlignRight
        text: line.cells[3]
        textFormat: Text.PlainText
        font.pixelSize: line.size
        font.weight: line.header || line.totals ? Font.DemiBold : Font.Normal
        color: line.plain
    }
    Text {
        objectName: "savedCell"
        x: line.width - line.widths[4]
        width: line.widths[4]
        horizontalAlignment: Text.AlignRight
        text: line.cells[4]
        textFormat: Text.PlainText
        font.pixelSize: line.size
        font.weight: line.header || line.totals ? Font.DemiBold : Font.Normal
        color: line.header ? line.plain : Surface.colours.success
    }
}
