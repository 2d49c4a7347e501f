import Varkel // the singletons made in C++: Shell, Kit

// A tool-bar action: greyed and deaf while it cannot act; its icon's tip below it either way.
WithTip {
    id: root

    property string iconName: ""
    property string tag: ""
    property var payload: undefined
    property bool actionEnabled: true

    tip: Kit.tbTip(iconName)
    position: "bottom"

    KitButton {
        objectName: "button"
        padding: 7
        enabled: root.actionEnabled
        tag: root.tag
        payload: root.payload
        look: Style.look(enabled && lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)
        contentItem: TintedIcon {
            name: root.iconName
            color: root.actionEnabled ? Style.normal : Style.disabledIcon
            opacity: root.actionEnabled ? 1 : Style.disabledIconOpacity
        }
    }
}
