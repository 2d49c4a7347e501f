import QtQuick
import Varkel

// A round button of the board's panels: fixed size, its content centred on its fill, which
// turns a little lighter while hovered or pressed.
KitButton {
    id: control

    property int size: 28
    property color fill: "transparent"

    width: size
    height: size
    padding: 0
    look: Style.look(Qt.alpha(fill, lit ? 0.85 * fill.a : fill.a), Style.normal, "transparent", 0, size / 2)
}
