import QtQuick

// One way to sign in: its icon in the text's colour and its label, centred in a wide outlined
// button.
KitButton {
    id: control

    property string iconName: ""
    property string label: ""

    width: 300
    topPadding: 11
    bottomPadding: 11
    // The row centred in the width.
    leftPadding: (width - implicitContentWidth) / 2
    rightPadding: 0
    look: Style.look(lit ? "#F7F7F7" : "#FFFFFF", "#222222", "#DDDDDD", 1, 10)

    contentItem: Row {
        spacing: 10

        TintedIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            color: control.look.foreground
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            color: control.look.foreground
            font.pixelSize: 14
            font.bold: true
        }
    }
}
