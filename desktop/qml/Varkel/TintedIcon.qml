import QtQuick

// One of our icons drawn wholly in one colour (or, with ownColours, in the SVG's own), at its
// icon size and centred, whatever room a control gives it.
Item {
    id: icon

    property string name: ""
    property color color: Style.normal
    property bool ownColours: false
    property int iconWidth: 18
    property int iconHeight: 18

    function hex(c) {
        const pair = value => ("0" + Math.round(value * 255).toString(16)).slice(-2)
        return "#" + pair(c.r) + pair(c.g) + pair(c.b)
    }

    implicitWidth: iconWidth
    implicitHeight: iconHeight

    Image {
        anchors.centerIn: parent
        width: icon.iconWidth
        height: icon.iconHeight
        // This Qt's linter knows no QSize; the size is asked of the provider in device pixels.
        // qmllint disable type
        sourceSize: Qt.size(icon.iconWidth, icon.iconHeight)
        // qmllint enable type
        source: icon.name === "" ? "" : "image://icon/" + icon.name + "/" + (icon.ownColours ? "own" : icon.hex(icon.color))
    }
}
