import QtQuick

// A board's context menu where the pointer opened it.
HomeMenuLayer {
    id: menu

    required property var shellState
    readonly property var board: ({id: shellState.homeMenus.boardId, title: shellState.homeMenus.boardTitle})

    closeTag: "BoardMenuClose"
    panelX: shellState.homeMenus.boardAt.x
    panelY: shellState.homeMenus.boardAt.y
    spacing: 1

    BoardActionItem {
        objectName: "rename"
        iconName: "pencil"
        label: "Переименовать"
        tag: "BoardMenuRename"
    }
    BoardFavoriteItem {
        objectName: "favorite"
        favorite: menu.shellState.homeMenus.boardFavorite
        tag: "BoardFavorite"
        payload: menu.shellState.homeMenus.boardId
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
        payload: menu.shellState.homeMenus.boardId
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
