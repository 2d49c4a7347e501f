import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The row of a sub-menu: the pointer entering it opens the sub-menu of its key. It is no
// button; it is lit while its sub-menu is open.
Rectangle {
    id: row

    property string label: ""
    property string key: ""
    property bool open: false

    width: parent ? parent.width : implicitWidth
    implicitWidth: label.implicitWidth + content.spacing + chevron.width + 2 * 8
    implicitHeight: content.implicitHeight + 2 * 7
    radius: 6
    color: open ? Style.hover : "transparent"

    HoverHandler {
        onHoveredChanged: {
            if (hovered)
                Shell.send("MenuFlyout", row.key)
        }
    }

    Row {
        id: content

        x: 8
        y: 7
        width: row.width - 2 * 8
        spacing: 8

        KitText {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - chevron.width - parent.spacing
            elide: Text.ElideRight
            text: row.label
        }
        TintedIcon {
            id: chevron

            anchors.verticalCenter: parent.verticalCenter
            name: "chevron-right"
            color: Style.secondary
            iconWidth: 14
            iconHeight: 14
        }
    }
}
