import QtQuick

// An action of the home screen's tool bars: dark when primary, else white with a border.
KitButton {
    id: button

    property string iconName: ""
    property string label: ""
    property bool primary: false

    topPadding: 8
    bottomPadding: 8
    leftPadding: 14
    rightPadding: 14
    look: primary ? Style.look(lit ? Style.primaryHovered : Style.primary, "white", "transparent", 0, 8)
                  : Style.look(lit ? Style.hover : "white", Style.normal, Style.fieldBorder, 1, 8)
    contentItem: Row {
        spacing: 8

        TintedIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.iconName
            color: button.look.foreground
            iconWidth: 15
            iconHeight: 15
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            color: button.look.foreground
        }
    }
}
