import QtQuick

// A tool-bar button naming the current choice, with a down triangle; lit while its list is open.
// The caller gives its width.
KitButton {
    id: control

    property string label: ""
    property bool open: false

    topPadding: 5
    bottomPadding: 5
    leftPadding: 8
    rightPadding: 8
    look: Style.look(open ? Style.selected : "white", Style.normal, Style.pickBorder, 1, 8)

    contentItem: KitText {
        text: control.label + "  ▾"
        elide: Text.ElideRight
    }
}
