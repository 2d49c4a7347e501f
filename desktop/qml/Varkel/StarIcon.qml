import QtQuick

// The gold star of a favourite.
TintedIcon {
    property int size: 14

    name: "star"
    color: Style.star
    iconWidth: size
    iconHeight: size
}
