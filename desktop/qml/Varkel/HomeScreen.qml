pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The signed-in user's boards; a row opens its board in a tab.
Item {
    id: home

    required property var shellState
    required property var shell

    Label {
        anchors.centerIn: parent
        visible: !home.shellState.boardsLoaded
        text: "Загружаем доски…"
    }

    ListView {
        objectName: "boardList"
        anchors.fill: parent
        anchors.margins: 16
        model: home.shellState.boards

        delegate: ItemDelegate {
            id: row

            required property int index
            required property string boardId
            required property string title

            objectName: "board" + index
            width: ListView.view.width
            text: title
            onClicked: home.shell.openBoard(boardId, title)

            // A title is the user's text, never markup.
            contentItem: KitText {
                text: row.text
                font: row.font
                elide: Text.ElideRight
            }
        }
    }
}
