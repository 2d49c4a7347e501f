// One icon of a group of choices, at the size the caller gives, accented while it is the choice.
KitButton {
    id: control

    property string iconName: ""
    property int iconWidth: 18
    property int iconHeight: 18
    property bool active: false

    padding: 6
    look: Style.selectable(active, lit, 6)

    contentItem: TintedIcon {
        name: control.iconName
        iconWidth: control.iconWidth
        iconHeight: control.iconHeight
        color: control.active ? Style.accent : Style.normal
    }
}
