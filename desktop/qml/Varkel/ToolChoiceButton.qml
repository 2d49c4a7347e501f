import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A tool of the "draw" or "cards" popup: its icon and its label, lit while it is the tool.
KitButton {
    id: control

    property string tool: ""
    property string label: ""
    property bool selected: false

    topPadding: 6
    bottomPadding: 6
    leftPadding: 8
    rightPadding: 8
    payload: tool
    look: Style.pick(selected, lit)
    contentItem: Row {
        spacing: 10

        TintedIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "tool-" + control.tool
            color: control.selected ? Style.accent : Style.normal
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            font.pixelSize: 14
            color: control.look.foreground
        }
    }
}
