import QtQuick

// The check mark of a checked row, or the same room empty, so that the labels of checked and
// unchecked rows line up.
Item {
    property bool flag: false

    implicitWidth: 15
    implicitHeight: 15

    TintedIcon {
        visible: parent.flag
        name: "check"
        iconWidth: 15
        iconHeight: 15
    }
}
