import Varkel // the singletons made in C++: Shell, Kit

// Undo or redo in the top panel's pill: its icon, greyed while there is nothing to take back.
KitButton {
    id: control

    property string iconName: ""

    padding: 6
    look: Style.iconGhost(enabled && lit)
    contentItem: TintedIcon {
        name: control.iconName
        color: control.enabled ? Style.normal : Style.disabledIcon
        opacity: control.enabled ? 1 : Style.disabledIconOpacity
    }
}
