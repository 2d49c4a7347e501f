import QtQuick

// One vote of the banner: violet once spent.
Rectangle {
    property bool filled: false

    width: 28
    height: 28
    radius: 14
    color: filled ? "#7C3AED" : "#E2E8F0"
}
