import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A choice of a popup: the pick look, lit when it is the current choice, its content a label or
// an icon tinted like the label. The icon shrinks, keeping its shape, to the room the padding
// leaves.
KitButton {
    id: control

    property bool selected: false
    property string label: ""
    property int labelSize: 13
    property string iconName: ""
    property int iconSize: 20

    look: Style.pick(selected, lit)
    // The label is the first child, the icon the second.
    contentItem: Item {
        implicitWidth: children[control.iconName === "" ? 0 : 1].implicitWidth
        implicitHeight: children[control.iconName === "" ? 0 : 1].implicitHeight

        KitText {
            anchors.fill: parent
            visible: control.iconName === ""
            text: control.label
            font.pixelSize: control.labelSize
            horizontalAlignment: Text.AlignHCenter
            color: control.look.foreground
        }
        TintedIcon {
            objectName: "icon"
            anchors.centerIn: parent
            visible: control.iconName !== ""
            name: control.iconName
            iconWidth: Math.min(control.iconSize, control.availableWidth, control.availableHeight)
            iconHeight: iconWidth
            color: control.look.foreground
        }
    }
}
