import QtQuick

// One of our icons drawn wholly in one colour (or, with ownColours, in the SVG's own).
Image {
    id: icon

    property string name: ""
    property color color: Style.normal
    property bool ownColours: false

    function hex(c) {
        const pair = value => ("0" + Math.round(value * 255).toString(16)).slice(-2)
        return "#" + pair(c.r) + pair(c.g) + pair(c.b)
    }

    width: 18
    height: 18
    // This Qt's linter knows no QSize; the size is asked of the provider in device pixels.
    // qmllint disable type
    sourceSize: Qt.size(width, height)
    // qmllint enable type
    fillMode: Image.PreserveAspectFit
    source: name === "" ? "" : "image://icon/" + name + "/" + (ownColours ? "own" : hex(color))
}
