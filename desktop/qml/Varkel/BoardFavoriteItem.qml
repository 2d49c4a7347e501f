import QtQuick

// The context menu's favourite row: a gold star to take the mark away, a plain one to set it.
BoardActionItem {
    property bool favorite: false

    iconName: "star"
    iconColor: favorite ? Style.star : Style.normal
    labelColor: Style.normal
    label: favorite ? "Убрать из избранного" : "В избранное"
}
