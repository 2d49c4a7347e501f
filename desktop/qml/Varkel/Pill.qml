import QtQuick
import Qt5Compat.GraphicalEffects

// The floating pill: white, a fine border, radius 8 and a soft shadow below. The caller sizes it
// and places its children inside it.
Item {
    default property alias content: frame.data

    RectangularGlow {
        x: 0
        y: 2
        width: frame.width
        height: frame.height
        glowRadius: 6
        spread: 0
        color: Qt.rgba(0, 0, 0, 0.18)
        cornerRadius: frame.radius + glowRadius
    }

    Rectangle {
        id: frame

        objectName: "pillFrame"
        anchors.fill: parent
        radius: 8
        color: "white"
        border.color: Style.panelBorder
        border.width: 1
    }
}
