import QtQuick

// A project's context menu where the pointer opened it. Its delete asks nothing more.
HomeMenuLayer {
    id: menu

    required property var shellState

    closeTag: "ProjectMenuClose"
    panelX: shellState.homeMenus.projectAt.x
    panelY: shellState.homeMenus.projectAt.y
    spacing: 1

    BoardActionItem {
        objectName: "rename"
        iconName: "pencil"
        label: "Переименовать"
        tag: "ProjectRename"
    }
    BoardFavoriteItem {
        objectName: "favorite"
        favorite: menu.shellState.homeMenus.projectFavorite
        tag: "ProjectFavorite"
        payload: menu.shellState.homeMenus.projectId
    }
    MenuDivider {}
    BoardActionItem {
        objectName: "delete"
        iconName: "delete"
        label: "Удалить"
        danger: true
        tag: "ProjectDelete"
        payload: menu.shellState.homeMenus.projectId
    }
}
