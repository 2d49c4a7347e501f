pragma ComponentBehavior: Bound

import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A board in a grid: its preview over its star, title, dots and three lines of detail.
KitButton {
    id: card

    property string boardId: ""
    property string title: ""
    property string createdAt: ""
    property bool favorite: false
    property string preview: ""
    property string caption: ""
    property string owner: ""

    width: parent ? parent.width : implicitWidth
    padding: 10
    tag: "OpenBoard"
    payload: ({id: boardId, title: title})
    look: Style.look(lit ? Style.searchFill : "white", Style.normal, Style.fieldBorder, 1, 12)

    contentItem: Column {
        spacing: 10

        Rectangle {
            width: parent.width
            height: 170
            radius: 8
            clip: true
            color: "#F2F2F4"

            Image {
                objectName: "preview"
                anchors.fill: parent
                anchors.margins: 6
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: card.preview
            }
        }

        Column {
            width: parent.width
            spacing: 2

            Row {
                width: parent.width
                spacing: 6

                StarIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.favorite
                    size: 15
                }
                KitText {
                    objectName: "title"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, card.width - card.leftPadding - card.rightPadding - (card.favorite ? 21 : 0) - 6 - 26)
                    elide: Text.ElideRight
                    text: card.title
                    font.pixelSize: 15
                    font.bold: true
                }
                DotsButton {
                    objectName: "dots"
                    anchors.verticalCenter: parent.verticalCenter
                    tag: "BoardMenu"
                    payload: ({id: card.boardId, name: card.title})
                }
            }
            Repeater {
                model: [card.caption, "Владелец " + card.owner, "Изменено " + card.createdAt]

                KitText {
                    required property string modelData

                    width: card.width - card.leftPadding - card.rightPadding
                    elide: Text.ElideRight
                    text: modelData
                    color: Style.secondary
                    font.pixelSize: 12
                }
            }
        }
    }
}
