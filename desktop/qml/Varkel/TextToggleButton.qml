// A toggle shown as its label, accented while on.
KitButton {
    id: control

    property string label: ""
    property bool active: false

    topPadding: 4
    bottomPadding: 4
    leftPadding: 10
    rightPadding: 10
    look: Style.selectable(active, lit, 6)

    contentItem: KitText {
        text: control.label
        color: control.look.foreground
        font.pixelSize: 15
    }
}
