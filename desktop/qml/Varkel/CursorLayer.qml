import QtQuick
import QtQuick.Shapes
import Varkel // the singletons made in C++: Shell, Kit

// Other users' pointers over the board, in the board's coordinates: each an arrow in the user's
// colour with a white rim and, when the user has a name, the name on a badge of that colour.
// Later cursors cover earlier ones; the layer takes no input and clips what leaves it.
Item {
    id: cursorLayer

    // Rows {name, tipX, tipY, color}.
    property var cursors: null
    property bool shown: true

    clip: true
    visible: shown && width >= 1 && height >= 1

    Repeater {
        model: cursorLayer.cursors

        delegate: Item {
            id: cursor

            required property string name
            required property real tipX
            required property real tipY
            required property color color
            readonly property var badge: Kit.cursorBadge(metrics.advanceWidth)

            objectName: "cursor"
            x: tipX
            y: tipY

            Shape {
                objectName: "arrow"

                // The rim first, then the arrow filled over its inner half.
                ShapePath {
                    strokeColor: "white"
                    strokeWidth: 3
                    joinStyle: ShapePath.RoundJoin
                    fillColor: "transparent"
                    startX: 0
                    startY: 0
                    PathPolyline { path: [Qt.point(0, 0), Qt.point(13.1, 9.7), Qt.point(5.6, 9.7), Qt.point(1.9, 16.2), Qt.point(0, 0)] }
                }
                ShapePath {
                    strokeWidth: -1
                    strokeColor: "transparent"
                    fillColor: cursor.color
                    startX: 0
                    startY: 0
                    PathPolyline { path: [Qt.point(0, 0), Qt.point(13.1, 9.7), Qt.point(5.6, 9.7), Qt.point(1.9, 16.2), Qt.point(0, 0)] }
                }
            }

            TextMetrics {
                id: metrics

                font: label.font
                text: cursor.name
            }

            Rectangle {
                objectName: "badge"
                visible: cursor.name !== ""
                x: 11
                y: 16
                width: cursor.badge.width
                height: 18
                radius: cursor.badge.radius
                color: cursor.color
            }

            Text {
                id: label

                objectName: "badgeName"
                visible: cursor.name !== ""
                x: 22
                y: 19
                text: cursor.name
                textFormat: Text.PlainText
                color: "white"
                font.family: Style.family
                font.pixelSize: 12
                lineHeight: 1.2
            }
        }
    }
}
