pragma Singleton

import QtQuick

// The palette every control draws with, and the looks the controls take from their status. A
// look is {background, foreground, border, borderWidth, radius}; "hovered" is hovered or pressed.
QtObject {
    readonly property color accent: "#1F4FD6"
    readonly property color normal: "#444444"
    readonly property color hover: "#F2F2F2"
    readonly property color selected: "#E7F0FF"
    readonly property color fieldBorder: "#E2E2E2"
    readonly property color swatchBorder: "#CCCCCC"
    readonly property color pickBorder: "#DDDDDD"
    readonly property color secondary: "#888888"
    readonly property color danger: "#D03333"
    readonly property color success: "#1A8A3A"
    readonly property color star: "#FAB005"
    readonly property color navActive: "#F0F0F1"
    readonly property color searchFill: "#F7F7F8"
    readonly property color primary: "#1A1A1A"
    readonly property color primaryHovered: "#333333"
    readonly property color primaryDisabled: "#B5B5B5"
    readonly property color disabledIcon: "#999999"
    readonly property real disabledIconOpacity: 0.5
    readonly property color menuDivider: "#ECECEC"
    readonly property color toolbarDivider: "#E3E3E3"
    readonly property color topDivider: "#E0E0E0"
    readonly property color tabSeparator: "#D8D8D8"
    readonly property color panelBorder: "#E6E6E6"
    readonly property color tipBackground: Qt.rgba(0x1F / 255, 0x1F / 255, 0x24 / 255, 0.96)
    readonly property string family: "Roboto"

    function look(background, foreground, border, borderWidth, radius) {
        return {background: background, foreground: foreground, border: border, borderWidth: borderWidth, radius: radius}
    }

    function menuRow(hovered) {
        return look(hovered ? hover : "transparent", normal, "transparent", 0, 6)
    }

    function iconGhost(hovered) {
        return look(hovered ? hover : "transparent", "black", "transparent", 0, 8)
    }

    function modalField(hovered) {
        return look(hovered ? hover : "white", normal, fieldBorder, 1, 10)
    }

    // Tool-bar icon buttons (radius 8) and the other toggles (radius 6): the selected
    // background in every status while active.
    function selectable(active, hovered, radius) {
        return look(active ? selected : hovered ? hover : "transparent", active ? accent : normal, "transparent", 0, radius)
    }

    // The choice buttons of the tool popups.
    function pick(isSelected, hovered) {
        return selectable(isSelected, hovered, 6)
    }
}
