import QtQuick

// A project's context menu where the pointer opened it. Its delete asks nothing more.
HomeMenuLayer {
    id: menu

    required property var shellState

    closeTag: "ProjectMenuClose"
    panelX: shellState.projectMenuAt.x
    panelY: shellState.projectMenuAt.y
    spacing: 1

    BoardActionItem {
        objectName: "rename"
        iconName: "pencil"
        label: "Переименовать"
        tag: "ProjectRename"
    }
    BoardFavoriteItem {
        objectName: "favorite"
        favorite: menu.shellState.projectMenuFavorite
        tag: "ProjectFavorite"
        payload: menu.shellState.projectMenuId
    }
    MenuDivider {}
    BoardActionItem {
        objectName: "delete"
        iconName: "delete"
        label: "Удалить"
        danger: true
        tag: "ProjectDelete"
        payload: menu.shellState.projectMenuId
    }
}
