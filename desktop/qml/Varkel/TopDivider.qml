import QtQuick

// The upright line between groups of the board's top panel.
Rectangle {
    width: 1
    height: 20
    color: Style.topDivider
}
