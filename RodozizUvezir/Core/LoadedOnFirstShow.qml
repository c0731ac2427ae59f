import QtQuick

// A place for a view the user cannot see at start (a closed drawer, a pill
// that waits for its moment, a layer that waits to be opened): the view is
// built the first time `shown` turns true and kept from then on, so it costs
// nothing before and closes with its own animation after.
//     LoadedOnFirstShow { shown: state.drawerOpen; sourceComponent: Drawer {} }
Loader {
    property bool shown: false

    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
