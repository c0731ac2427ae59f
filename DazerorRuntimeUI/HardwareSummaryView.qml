import QtQuick

// One line about this machine: brand · cores · memory, and a green "ANE" when
// the machine has a neural engine.
Row {
    id: root
    // A Dazeror::HardwareProfile value.
    property var profile
    spacing: 6

    component Part: Text {
        color: "#c9cdd6"
        font.pixelSize: 12
    }

    Part { objectName: "brand"; text: root.profile ? root.profile.cpuBrand : "" }
    Part { text: "·" }
    Part { objectName: "cores"; text: root.profile ? root.profile.coresText : "" }
    Part { text: "·" }
    Part { objectName: "memory"; text: root.profile ? root.profile.memoryText : "" }
    Part { text: "·"; visible: ane.visible }
    Part {
        id: ane
        objectName: "ane"
        text: "ANE"
        color: "#34c759"
        visible: root.profile ? root.profile.aneAvailable : false
    }
}
