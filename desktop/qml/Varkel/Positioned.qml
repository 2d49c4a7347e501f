import QtQuick

// A layer filling its parent with its element drawn at (left, top).
Item {
    id: positioned

    property real left: 0
    property real top: 0
    default property alias element: holder.data

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Item {
        id: holder

        x: positioned.left
        y: positioned.top
    }
}
