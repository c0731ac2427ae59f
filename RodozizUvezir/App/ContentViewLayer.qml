import QtQuick

// One layer of the main window: a slot that a view fills through
// `sourceComponent`, with the view's `isOpen` bound two-way to the layer's.
// The view closes itself by writing false; the layer reports every write it
// makes through `isOpenEdited`. An empty slot stays empty and harmless.
Loader {
    id: layer

    property bool isOpen: false
    // The colour scheme the layer's view asks the window for; "" for none.
    property string colorScheme: ""

    signal isOpenEdited(bool value)

    // Pushed rather than bound: the view writes the same property back.
    function pushIsOpen() {
        if (item !== null && ("isOpen" in item) && item.isOpen !== isOpen)
            item.isOpen = isOpen
    }
    onItemChanged: pushIsOpen()
    onIsOpenChanged: pushIsOpen()

    Connections {
        target: layer.item
        ignoreUnknownSignals: true
        function onIsOpenChanged() {
            if (layer.item.isOpen !== layer.isOpen)
                layer.isOpenEdited(layer.item.isOpen)
        }
    }
}
