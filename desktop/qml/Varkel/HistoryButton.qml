import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// Undo or redo in the top panel's pill: its arrow, faded while there is nothing to take back,
// when it sends nothing.
KitButton {
    id: control

    property bool redo: false

    padding: 5
    look: Style.look(enabled && lit ? Style.hover : "transparent", enabled ? "#333333" : "#C6C6C6", "transparent", 0, 6)
    contentItem: Image {
        objectName: "arrow"
        source: control.redo ? "qrc:/varkel/redo.png" : "qrc:/varkel/undo.png"
        // qmllint disable type
        sourceSize: Qt.size(18, 18)
        // qmllint enable type
        opacity: control.enabled ? 1 : 0.3
    }
}
