import QtQuick
import RodozizUvezir

// One line about this machine: brand · cores · memory, and a green "ANE" when
// the machine has a neural engine.
Row {
    id: root
    // A Dazeror::HardwareProfile value.
    property var profile
    spacing: 6

    component Part: Text {
        textFormat: Text.PlainText
        color: Surface.colours.textSecondary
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
        color: Surface.colours.success
        visible: root.profile ? root.profile.aneAvailable : false
    }
}
