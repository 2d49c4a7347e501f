import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A swatch of the selection's colour (a "#rrggbb" text) that opens the sub-popup of its key.
KitButton {
    id: control

    property string colour: ""
    property bool open: false
    property string key: ""

    padding: 8
    tag: "SelMenuToggle"
    payload: key
    look: Style.look(open ? Style.selected : lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)

    contentItem: Rectangle {
        objectName: "swatch"
        implicitWidth: 14
        implicitHeight: 14
        radius: 7
        color: Kit.colorFromHex(control.colour)
        border.color: Style.swatchBorder
        border.width: 1
    }
}
