import QtQuick

// A value shown as a button, such as the zoom level of the board.
KitButton {
    id: control

    property string label: ""

    look: Style.look(lit ? Style.hover : "transparent", "#222222", "transparent", 0, 4)

    contentItem: KitText {
        text: control.label
        color: control.look.foreground
        horizontalAlignment: Text.AlignHCenter
    }
}
