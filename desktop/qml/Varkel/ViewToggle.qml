import QtQuick

// A layout's toggle ("grid" or "list"): dark while its key is the current layout.
KitButton {
    id: toggle

    property string key: ""
    property string current: ""
    property string iconName: ""
    readonly property bool active: key === current

    tag: "BoardsView"
    payload: key
    padding: 7
    look: Style.look(active ? Style.primary : "white", active ? "white" : Style.normal, Style.fieldBorder, 1, 8)
    contentItem: TintedIcon {
        name: toggle.iconName
        color: toggle.look.foreground
        iconWidth: 16
        iconHeight: 16
    }
}
