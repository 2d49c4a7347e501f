import QtQuick

// A layer filling its parent with its element drawn at (leftPadding, topPadding).
Item {
    id: positioned

    property real leftPadding: 0
    property real topPadding: 0
    default property alias element: holder.data

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Item {
        id: holder

        x: positioned.leftPadding
        y: positioned.topPadding
    }
}
