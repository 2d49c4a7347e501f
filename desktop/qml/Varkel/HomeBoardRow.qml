import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A board in a list: its preview, star, title and date; it opens the board, its dots its menu.
KitButton {
    id: row

    property string boardId: ""
    property string title: ""
    property string createdAt: ""
    property bool favorite: false
    // The preview's image URL, empty without one.
    property string preview: ""
    // The dots' width: an 18-wide icon in padding 4.
    readonly property real dotsWidth: 26

    width: parent ? parent.width : implicitWidth
    padding: 6
    tag: "OpenBoard"
    payload: ({id: boardId, title: title})
    look: Style.look(lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)

    contentItem: Row {
        spacing: 12

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 32
            radius: 4
            clip: true
            color: row.preview !== "" ? "#F2F2F4" : "#F0F0F2"
            border.color: Style.fieldBorder
            border.width: 1

            Image {
                objectName: "preview"
                anchors.fill: parent
                anchors.margins: 2
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: row.preview
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - row.leftPadding - row.rightPadding - 44 - row.dotsWidth - 2 * 12)
            spacing: 1

            Row {
                width: parent.width
                spacing: 6

                StarIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.favorite
                    size: 14
                }
                KitText {
                    objectName: "title"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (row.favorite ? 20 : 0))
                    elide: Text.ElideRight
                    text: row.title
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            KitText {
                text: "Создано " + row.createdAt
                color: Style.secondary
                font.pixelSize: 12
            }
        }

        DotsButton {
            objectName: "dots"
            anchors.verticalCenter: parent.verticalCenter
            tag: "BoardMenu"
            payload: ({id: row.boardId, name: row.title})
        }
    }
}
