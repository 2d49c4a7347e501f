import QtQuick

// The dimmed backdrop of a voting dialog, its content centred; presses go no further.
Rectangle {
    default property alias content: centre.data

    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.2)

    MouseArea {
        anchors.fill: parent
    }
    Column {
        id: centre

        anchors.centerIn: parent
    }
}
