import QtQuick

// The short line between the parts of a palette.
Rectangle {
    width: 22
    height: 1
    color: Style.topDivider
}
