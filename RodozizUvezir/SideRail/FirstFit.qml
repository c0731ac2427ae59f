import QtQuick

// Shows the first of its alternatives whose own width fits `offeredWidth`,
// else the last. Every alternative is measured by its implicit width while
// hidden, so trying one never shows it. An empty Item as the last
// alternative means "nothing at all".
Item {
    id: fit

    property real offeredWidth: width
    default property list<Item> alternatives
    readonly property int chosen: {
        for (let i = 0; i < alternatives.length; ++i) {
            if (alternatives[i].implicitWidth <= offeredWidth)
                return i
        }
        return alternatives.length - 1
    }
    readonly property Item shown: chosen >= 0 ? alternatives[chosen] : null

    implicitWidth: shown ? shown.implicitWidth : 0
    implicitHeight: {
        let tallest = 0
        for (let i = 0; i < alternatives.length; ++i)
            tallest = Math.max(tallest, alternatives[i].implicitHeight)
        return tallest
    }

    Component.onCompleted: {
        for (let i = 0; i < alternatives.length; ++i) {
            const alternative = alternatives[i]
            const index = i
            alternative.parent = fit
            alternative.visible = Qt.binding(() => fit.chosen === index)
            alternative.width = Qt.binding(() => alternative.implicitWidth)
            alternative.height = Qt.binding(() => alternative.implicitHeight)
            alternative.y = Qt.binding(() => (fit.height - alternative.implicitHeight) / 2)
        }
    }
}
