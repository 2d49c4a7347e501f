import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A menu row with a check mark, or the mark's room when unchecked; the pointer entering it
// closes any open sub-menu.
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

        CheckOrGap {
            anchors.verticalCenter: parent.verticalCenter
            flag: row.checked
        }
        KitText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
        }
    }
}
