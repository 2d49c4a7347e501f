import QtQuick

// A round colour to choose, ringed in the accent when chosen; the caller makes it pressable.
Rectangle {
    property color colour: "white"
    property bool selected: false

    color: colour
    width: 20
    height: 20
    radius: 10
    border.color: selected ? Style.accent : Style.swatchBorder
    border.width: selected ? 2 : 1
}
