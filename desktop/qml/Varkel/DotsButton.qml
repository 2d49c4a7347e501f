import QtQuick

// The three vertical dots that open an item's context menu.
KitButton {
    padding: 4
    look: Style.look(lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 6)
    contentItem: TintedIcon {
        name: "dots-vertical"
        color: Style.secondary
    }
}
