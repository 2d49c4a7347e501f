import QtQuick

// A line across the whole width.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Style.fieldBorder
}
