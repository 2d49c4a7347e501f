import QtQuick

// The upright line between tabs.
Rectangle {
    width: 1
    height: 38
    color: Style.tabSeparator
}
