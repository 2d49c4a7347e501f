import QtQuick
import Qt5Compat.GraphicalEffects

// The voting panels' white card with its soft shadow; its content sets its size.
Item {
    id: card

    property int padding: 16
    default property alias content: inner.data

    implicitWidth: inner.implicitWidth + 2 * padding
    implicitHeight: inner.implicitHeight + 2 * padding

    RectangularGlow {
        y: 4
        width: card.width
        height: card.height
        glowRadius: 12
        spread: 0
        color: Qt.rgba(0, 0, 0, 0.18)
        cornerRadius: 16 + glowRadius
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "#FFFFFF"
        // Presses on the card stay on it.
        MouseArea {
            anchors.fill: parent
        }
    }
    Column {
        id: inner

        x: card.padding
        y: card.padding
    }
}
