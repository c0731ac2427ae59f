import QtQuick

Loader {
    source: "../Fleet/SnapshotView.qml"
}
