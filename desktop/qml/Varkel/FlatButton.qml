import QtQuick

// A label at 16 px centred in 28 × 28, lit on hover: the zoom steps and the toolbar's small
// actions.
KitButton {
    id: control

    property string label: ""

    width: 28
    height: 28
    padding: 0
    look: Style.look(lit ? Style.hover : "transparent", "#333333", "transparent", 0, 4)

    contentItem: KitText {
        text: control.label
        color: control.look.foreground
        font.pixelSize: 16
        horizontalAlignment: Text.AlignHCenter
    }
}
