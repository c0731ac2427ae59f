import QtQuick
import RodozizUvezir

// The cast page's growth board: a tile per agent with its name, its compact
// progress meter and the latest thing the growth feed says it learned. The
// feed is read each time the board comes on screen; without it the tiles
// simply have no third line.
Column {
    id: board

    property alias agents: growth.agents
    readonly property CastGrowthBoardModel model: growth

    readonly property real gap: 12
    readonly property int columns: Math.max(1, Math.floor((width + gap) / (190 + gap)))
    readonly property real tileWidth: (width - (columns - 1) * gap) / columns
    readonly property real tileHeight: 12 + 18 + 8 + 20 + 8 + 30 + 12

    spacing: 12

    CastGrowthBoardModel {
        id: growth
        onScreen: board.visible
    }

    Text {
        objectName: "growthBoardTitle"
        text: "Growth board"
        textFormat: Text.PlainText
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Surface.colours.textPrimary
    }

    GridView {
        id: grid
        objectName: "growthBoardGrid"
        visible: count > 0
        // Each cell carries the gap after its tile; the last column's gap
        // falls past the board's edge, so the tiles fill the width exactly.
        width: board.width + board.gap
        height: Math.ceil(count / board.columns) * cellHeight - board.gap
        cellWidth: board.tileWidth + board.gap
        cellHeight: board.tileHeight + board.gap
        interactive: false
        model: growth.tileIDs

        delegate: Rectangle {
            id: tile
            required property string modelData
            objectName: "growthTile_" + modelData
            width: board.tileWidth
            height: board.tileHeight
            radius: 10
            color: Surface.colours.alpha(Surface.colours.textPrimary, 0.04)

            Column {
                x: 12
                y: 12
                width: tile.width - 24
                spacing: 8

                Text {
                    objectName: "tileName"
                    width: parent.width
                    text: growth.displayName(tile.modelData)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }

                AgentProgressMeter {
                    objectName: "tileMeter"
                    width: parent.width
                    agentID: tile.modelData
                    compact: true
                }

                Text {
                    objectName: "tileLatest"
                    readonly property string latest: growth.eventCount >= 0 ? growth.latestWhat(tile.modelData) : ""
                    visible: latest.length > 0
                    width: parent.width
                    text: latest
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }
        }
    }
}
