import QtQuick

// The main canvas's colours for the window's appearance ("light" or "dark"):
// the desktop surfaces and the four label levels. Fixed brand colours are not
// here; they stay the same in either appearance.
QtObject {
    property string colorScheme: "light"
    readonly property bool dark: colorScheme === "dark"

    readonly property color windowBackground: dark ? "#26272b" : "#ececee"
    readonly property color controlBackground: dark ? "#1c1c1f" : "#ffffff"
    readonly property color regularMaterial: dark ? Qt.rgba(0.17, 0.17, 0.19, 0.94) : Qt.rgba(0.96, 0.96, 0.97, 0.94)
    readonly property color primary: dark ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    readonly property color tertiary: dark ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(0, 0, 0, 0.26)
    readonly property color separator: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    // The divider line before its own opacity is applied.
    readonly property color divider: dark ? Qt.rgba(1, 1, 1, 0.45) : Qt.rgba(0, 0, 0, 0.45)
    readonly property color accent: "#0a84ff"
}
