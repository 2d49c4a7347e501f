import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A body's title, 12 px; takes no room without text.
KitText {
    objectName: "title"
    visible: text !== ""
    font.pixelSize: 12
}
