// A round button with a plus, to add one more.
KitButton {
    padding: 4
    look: Style.look(lit ? Style.hover : "transparent", Style.normal, Style.swatchBorder, 1, 11)

    contentItem: TintedIcon {
        name: "plus"
        width: 14
        height: 14
    }
}
