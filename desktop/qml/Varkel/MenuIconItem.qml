import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A menu row with the download icon; the pointer entering it closes any open sub-menu.
KitButton {
    id: row

    property string label: ""

    width: parent ? parent.width : implicitWidth
    topPadding: 7
    bottomPadding: 7
    leftPadding: 8
    rightPadding: 8
    look: Style.menuRow(lit)
    onHoveredChanged: {
        if (hovered)
            Shell.send("MenuFlyout", null)
    }

    contentItem: Row {
        spacing: 8

        TintedIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "download"
            iconWidth: 16
            iconHeight: 16
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
        }
    }
}
