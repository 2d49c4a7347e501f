import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// An upload's banner near the bottom of the board: white text on its pill, placed where the state says.
Rectangle {
    // The top-left corner.
    property real atX: 0
    property real atY: 0
    property alias text: label.text

    x: atX
    y: atY
    width: label.implicitWidth + 36
    height: label.implicitHeight + 20

    KitText {
        id: label

        x: 18
        y: 10
        color: "white"
        font.pixelSize: 14
    }
}
