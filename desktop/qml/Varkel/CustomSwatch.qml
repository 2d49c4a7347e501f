import QtQuick

// A round button of one colour, ringed in the accent when chosen; the same in every status.
KitButton {
    property color colour: "white"
    property bool selected: false

    width: 22
    height: 22
    look: Style.look(colour, "black", selected ? Style.accent : Style.pickBorder, selected ? 2 : 1, 11)
}
