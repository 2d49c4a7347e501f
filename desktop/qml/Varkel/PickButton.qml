import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A choice of a popup: the pick look, lit when it is the current choice, its content a label.
KitButton {
    id: control

    property bool selected: false
    property string label: ""
    property int labelSize: 13

    look: Style.pick(selected, lit)
    contentItem: KitText {
        text: control.label
        font.pixelSize: control.labelSize
        horizontalAlignment: Text.AlignHCenter
        color: control.look.foreground
    }
}
