// One text alignment ("left", "center" or "right") of the selection's text.
KitButton {
    id: control

    property string alignment: "left"
    property string iconName: ""
    property bool active: false

    padding: 6
    tag: "SelTextAlign"
    payload: alignment
    look: Style.selectable(active, lit, 6)

    contentItem: TintedIcon {
        name: control.iconName
        color: control.active ? Style.accent : Style.normal
    }
}
