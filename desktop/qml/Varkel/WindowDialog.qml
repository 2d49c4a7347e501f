import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A dialog of the whole window: a dimmed backdrop over everything that takes every press, hover
// and wheel turn, so nothing under it sees the pointer, and its card (which centres itself); a
// press on the backdrop sends the close message.
MouseArea {
    id: layer

    property bool open: false
    property string closeTag: ""

    anchors.fill: parent
    visible: open
    hoverEnabled: true
    // This Qt's linter knows neither the property's type nor the flag.
    // qmllint disable
    acceptedButtons: Qt.AllButtons
    // qmllint enable
    onPressed: Shell.send(layer.closeTag)
    onWheel: wheel => wheel.accepted = true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
    }
}
