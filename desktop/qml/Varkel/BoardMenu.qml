import QtQuick

// A board's context menu where the pointer opened it.
HomeMenuLayer {
    id: menu

    required property var shellState
    readonly property var board: ({id: shellState.boardMenuId, title: shellState.boardMenuTitle})

    closeTag: "BoardMenuClose"
    panelX: shellState.boardMenuAt.x
    panelY: shellState.boardMenuAt.y
    spacing: 1

    BoardActionItem {
        objectName: "rename"
        iconName: "pencil"
        label: "Переименовать"
        tag: "BoardMenuRename"
    }
    BoardFavoriteItem {
        objectName: "favorite"
        favorite: menu.shellState.boardMenuFavorite
        tag: "BoardFavorite"
        payload: menu.shellState.boardMenuId
    }
    BoardActionItem {
        objectName: "export"
        iconName: "download"
        label: "Экспорт"
        tag: "BoardBackupExport"
        payload: menu.board
    }
    BoardActionItem {
        objectName: "share"
        iconName: "share"
        label: "Поделиться"
        tag: "ShareOpen"
        payload: menu.shellState.boardMenuId
    }
    MenuDivider {}
    BoardActionItem {
        objectName: "delete"
        iconName: "delete"
        label: "Удалить"
        danger: true
        tag: "BoardDeleteAsk"
        payload: menu.board
    }
}
