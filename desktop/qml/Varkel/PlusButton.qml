// A round button with a plus, to add one more.
KitButton {
    padding: 4
    look: Style.look(lit ? Style.hover : "transparent", Style.normal, Style.swatchBorder, 1, 11)

    contentItem: TintedIcon {
        name: "plus"
        iconWidth: 14
        iconHeight: 14
    }
}
