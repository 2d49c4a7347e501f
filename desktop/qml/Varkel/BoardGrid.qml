pragma ComponentBehavior: Bound

import QtQuick

// Boards as cards, three to a row, each a third of the width; a short last row leaves its
// places empty.
Grid {
    id: grid

    property var boards: null

    width: parent ? parent.width : implicitWidth
    columns: 3
    spacing: 16

    Repeater {
        model: grid.boards

        HomeBoardCard {
            required property int index
            required property var model

            objectName: "card" + index
            width: (grid.width - 2 * grid.spacing) / 3
            boardId: model.boardId
            title: model.title
            favorite: model.star
            createdAt: model.createdLabel
            preview: model.preview
            caption: model.projectLabel
            owner: model.owner
        }
    }
}
