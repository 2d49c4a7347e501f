pragma ComponentBehavior: Bound

import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The home screen's content: the creation actions over the signed-in user's boards.
Column {
    id: content

    required property var shellState

    spacing: 16

    KitText {
        visible: !content.shellState.boardsLoaded
        text: "Загружаем доски…"
        font.pixelSize: 14
    }

    Row {
        spacing: 10
        visible: content.shellState.boardsLoaded

        HomeActionButton {
            objectName: "createBoardButton"
            primary: true
            iconName: "plus"
            label: "Создать доску"
            tag: "CreateOpen"
        }
        HomeActionButton {
            objectName: "createProjectButton"
            iconName: "folder"
            label: "Создать проект"
            tag: "CreateProjectOpen"
        }
        HomeActionButton {
            objectName: "importButton"
            iconName: "download"
            label: "Импорт"
            tag: "ImportOpen"
        }
    }

    Column {
        objectName: "boardList"
        width: parent.width

        Repeater {
            model: content.shellState.boards

            HomeBoardRow {
                required property int index
                required property var model

                objectName: "board" + index
                boardId: model.boardId
                title: model.title
                createdAt: model.createdAt
                favorite: model.favorite
                preview: model.hasThumb ? "image://thumbs/" + model.boardId : ""
            }
        }
    }
}
