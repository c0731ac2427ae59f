import QtQuick
import RodozizUvezir

Item {
    SnapshotModel {}
}
