import QtQuick
import RodozizUvezir

Item {
    SnapshotView {}
}
