import Varkel // the singletons made in C++: Shell, Kit

// A tool-bar button of one icon, accented while active, with the icon's tip below it.
WithTip {
    id: root

    property string iconName: ""
    property string tag: ""
    property var payload: undefined
    property bool active: false

    tip: Kit.tbTip(iconName)
    position: "bottom"

    KitButton {
        objectName: "button"
        padding: 7
        tag: root.tag
        payload: root.payload
        look: Style.selectable(root.active, lit, 8)
        contentItem: TintedIcon {
            objectName: "icon"
            name: root.iconName
            color: root.active ? Style.accent : Style.normal
        }
    }
}
