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
    // Whether the layer's view owns Escape, handed to a view that asks for it
    // through its own `frontmost`.
    property bool frontmost: false
    // For a view the user cannot see until it is opened (a closed panel or
    // drawer): built the first time the layer opens, then kept.
    property bool builtWhenOpened: false
    property bool m_opened: false

    active: !builtWhenOpened || m_opened

    signal isOpenEdited(bool value)

    // Pushed rather than bound: the view writes the same property back.
    function pushIsOpen() {
        if (item !== null && ("isOpen" in item) && item.isOpen !== isOpen)
            item.isOpen = isOpen
    }
    function pushFrontmost() {
        if (item !== null && ("frontmost" in item))
            item.frontmost = frontmost
    }
    onItemChanged: {
        pushIsOpen()
        pushFrontmost()
    }
    onIsOpenChanged: {
        if (isOpen)
            m_opened = true
        pushIsOpen()
    }
    Component.onCompleted: if (isOpen) m_opened = true
    onFrontmostChanged: pushFrontmost()

    Connections {
        target: layer.item
        ignoreUnknownSignals: true
        function onIsOpenChanged() {
            if (layer.item.isOpen !== layer.isOpen)
                layer.isOpenEdited(layer.item.isOpen)
        }
    }
}
