import QtQuick
import Qt5Compat.GraphicalEffects

// The white rounded panel that floats over the board and the home screen, with its soft shadow.
// The caller sizes it and places its children inside it.
Item {
    default property alias content: frame.data

    RectangularGlow {
        x: 0
        y: 2
        width: frame.width
        height: frame.height
        glowRadius: 7
        spread: 0
        color: Qt.rgba(0, 0, 0, 0.13)
        cornerRadius: frame.radius + glowRadius
    }

    Rectangle {
        id: frame

        objectName: "panelFrame"
        anchors.fill: parent
        radius: 12
        color: "white"
        border.color: Style.panelBorder
        border.width: 1
    }
}
