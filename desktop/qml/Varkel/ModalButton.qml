import QtQuick

// A dialog's button: primary (dark) or secondary (white with a border). A disabled one sends
// nothing; a disabled secondary keeps its normal look.
KitButton {
    id: control

    property string label: ""
    property bool primary: false

    topPadding: 9
    bottomPadding: 9
    leftPadding: 18
    rightPadding: 18
    look: primary ? Style.look(!enabled ? Style.primaryDisabled : lit ? Style.primaryHovered : Style.primary, "white",
                               "transparent", 0, 10)
                  : Style.look(enabled && lit ? Style.hover : "white", Style.normal, Style.fieldBorder, 1, 10)

    contentItem: KitText {
        text: control.label
        color: control.look.foreground
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
    }
}
