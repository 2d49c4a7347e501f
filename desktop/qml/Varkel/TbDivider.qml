import QtQuick

// The upright line between groups of a tool bar.
Rectangle {
    width: 1
    height: 22
    color: Style.toolbarDivider
}
