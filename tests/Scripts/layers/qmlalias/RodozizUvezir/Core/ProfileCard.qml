import QtQuick
import RodozizUvezir as Studio

Item {
    Studio.SnapshotView {}
}
