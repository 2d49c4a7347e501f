import QtQuick

// The line between groups of menu rows.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Style.menuDivider
}
