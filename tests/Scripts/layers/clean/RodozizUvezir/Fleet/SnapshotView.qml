import QtQuick
import RodozizUvezir

Item {
    ProfileCard {}
    ProfileModel { objectName: "model" }
    Loader { source: "SnapshotView.qml" }
}
