import QtQuick
import RodozizUvezir

// A SnapshotView would not belong here; this one only says so.
Item {
    property string note: "SnapshotView"
    ProfileModel {}
}
