import QtQuick

// What an empty list says instead, grey, with the room its list gives it above and below.
KitText {
    property int gap: 12

    width: parent ? parent.width : implicitWidth
    topPadding: gap
    bottomPadding: gap
    wrapMode: Text.Wrap
    color: Style.secondary
}
