import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The home screen's one dialog, the first that applies: create a board, import a backup, create
// a project, confirm a board's deletion, rename. Its backdrop and "Отмена" send its cancel.
WindowDialog {
    id: dialogs

    required property var shellState
    readonly property string shown: shellState.homeDialogs.createBoardOpen ? "createBoard"
                                    : shellState.homeDialogs.importOpen ? "import"
                                    : shellState.homeDialogs.createProjectOpen ? "createProject"
                                    : shellState.homeDialogs.deleteBoardOpen ? "deleteBoard"
                                    : shellState.homeDialogs.renameOpen ? "rename" : ""
    readonly property var cancelTags: ({createBoard: "CreateClose", import: "ImportClose",
                                        createProject: "CreateProjectClose", deleteBoard: "BoardDeleteCancel",
                                        rename: "BoardMenuClose"})
    readonly property bool createBoardReady: shellState.homeDialogs.createBoardName.trim() !== "" && shellState.homeDialogs.createBoardProject !== ""
                                             && !shellState.homeDialogs.createBoardBusy
    readonly property bool importReady: shellState.homeDialogs.importProject !== "" && shellState.homeDialogs.importFile !== "" && !shellState.homeDialogs.importBusy
    readonly property bool createProjectReady: shellState.homeDialogs.createProjectName.trim() !== "" && !shellState.homeDialogs.createProjectBusy
    readonly property bool renameReady: shellState.homeDialogs.renameText.trim() !== "" && !shellState.homeDialogs.renameSaving

    open: shown !== ""
    // The dialog's first control takes the keys as it opens.
    onShownChanged: {
        const first = {createBoard: createBoardName, import: pickFile, createProject: createProjectName,
                       rename: renameField}[shown]
        if (first)
            first.forceActiveFocus()
    }
    closeTag: cancelTags[shown] ?? ""

    // A dialog's buttons: "Отмена" and the primary at the right.
    component Buttons: Row {
        id: buttons

        property string cancelTag: ""
        property string primaryName: ""
        property string primaryLabel: ""
        property string primaryTag: ""
        property var primaryPayload: undefined
        property bool primaryEnabled: true

        width: parent ? parent.width : 0
        spacing: 10

        Item {
            width: Math.max(0, buttons.width - cancel.width - primary.width - 2 * buttons.spacing)
            height: 1
        }
        ModalButton {
            id: cancel

            objectName: "cancel"
            label: "Отмена"
            tag: buttons.cancelTag
        }
        ModalButton {
            id: primary

            objectName: buttons.primaryName
            primary: true
            label: buttons.primaryLabel
            enabled: buttons.primaryEnabled
            tag: buttons.primaryTag
            payload: buttons.primaryPayload
        }
    }

    ModalCard {
        objectName: "createBoardCard"
        anchors.centerIn: parent
        visible: dialogs.shown === "createBoard"
        title: "Создать доску"
        closeTag: "CreateClose"

        Column {
            width: parent.width
            spacing: 14

            ModalInput {
                id: createBoardName

                objectName: "createBoardName"
                placeholderText: "Board name"
                text: dialogs.shellState.homeDialogs.createBoardName
                tag: "CreateName"
                submitTag: "CreateSubmit"
                canSubmit: dialogs.createBoardReady
            }
            LightPickList {
                width: parent.width
                objectName: "createBoardProject"
                model: dialogs.shellState.homeDialogs.projectOptions
                chosen: dialogs.shellState.homeDialogs.createBoardProject
                onPicked: (id, name) => Shell.send("CreateProjectSel", {id: id, name: name})
            }
            LightPickList {
                width: parent.width
                objectName: "createBoardVisibility"
                model: [{id: "private", name: "Приватная"}, {id: "public", name: "Публичная"}]
                chosen: dialogs.shellState.homeDialogs.createBoardVisibility === "public" ? "Публичная" : "Приватная"
                onPicked: id => Shell.send("CreateVisSel", id)
            }
            Buttons {
                cancelTag: "CreateClose"
                primaryName: "createBoardSubmit"
                primaryLabel: dialogs.shellState.homeDialogs.createBoardBusy ? "Создание…" : "Создать"
                primaryTag: "CreateSubmit"
                primaryEnabled: dialogs.createBoardReady
            }
        }
    }

    ModalCard {
        objectName: "importCard"
        anchors.centerIn: parent
        visible: dialogs.shown === "import"
        title: "Импорт доски"
        subtitle: "Восстановить доску из бэкапа .varkel."
        closeTag: "ImportClose"

        Column {
            width: parent.width
            spacing: 14

            LightPickList {
                width: parent.width
                objectName: "importProject"
                model: dialogs.shellState.homeDialogs.projectOptions
                chosen: dialogs.shellState.homeDialogs.importProject
                onPicked: (id, name) => Shell.send("ImportProjectSel", {id: id, name: name})
            }
            KitButton {
                id: pickFile

                objectName: "importPick"
                width: parent.width
                topPadding: 10
                bottomPadding: 10
                leftPadding: 12
                rightPadding: 12
                tag: "ImportPick"
                look: Style.modalField(lit)
                contentItem: KitText {
                    text: dialogs.shellState.homeDialogs.importFileName !== "" ? dialogs.shellState.homeDialogs.importFileName : "Выбрать файл (.varkel)"
                    font.pixelSize: 14
                    elide: Text.ElideMiddle
                }
            }
            Buttons {
                cancelTag: "ImportClose"
                primaryName: "importSubmit"
                primaryLabel: dialogs.shellState.homeDialogs.importBusy ? "Импорт…" : "Импорт"
                primaryTag: "ImportSubmit"
                primaryEnabled: dialogs.importReady
            }
        }
    }

    ModalCard {
        objectName: "createProjectCard"
        anchors.centerIn: parent
        visible: dialogs.shown === "createProject"
        title: "Создать проект"
        closeTag: "CreateProjectClose"

        Column {
            width: parent.width
            spacing: 14

            ModalInput {
                id: createProjectName

                objectName: "createProjectName"
                placeholderText: "Project name"
                text: dialogs.shellState.homeDialogs.createProjectName
                tag: "CreateProjectName"
                submitTag: "CreateProjectSubmit"
                canSubmit: dialogs.createProjectReady
            }
            Buttons {
                cancelTag: "CreateProjectClose"
                primaryName: "createProjectSubmit"
                primaryLabel: dialogs.shellState.homeDialogs.createProjectBusy ? "Создание…" : "Создать"
                primaryTag: "CreateProjectSubmit"
                primaryEnabled: dialogs.createProjectReady
            }
        }
    }

    ModalCard {
        objectName: "deleteBoardCard"
        anchors.centerIn: parent
        visible: dialogs.shown === "deleteBoard"
        title: "Удалить доску"
        closeTag: "BoardDeleteCancel"

        Column {
            width: parent.width
            spacing: 16

            // The title exactly as stored: never trimmed, shortened or read as markup.
            KitText {
                objectName: "deleteText"
                width: parent.width
                wrapMode: Text.Wrap
                text: "Удалить доску «" + dialogs.shellState.homeDialogs.deleteBoardTitle + "»? Это действие необратимо."
                font.pixelSize: 14
            }
            Buttons {
                cancelTag: "BoardDeleteCancel"
                primaryName: "deleteBoardSubmit"
                primaryLabel: "Удалить"
                primaryTag: "BoardDelete"
                primaryPayload: dialogs.shellState.homeDialogs.deleteBoardId
            }
        }
    }

    ModalCard {
        objectName: "renameCard"
        anchors.centerIn: parent
        visible: dialogs.shown === "rename"
        title: dialogs.shellState.homeDialogs.renameIsProject ? "Переименовать проект" : "Переименовать доску"
        closeTag: "BoardMenuClose"

        Column {
            width: parent.width
            spacing: 14

            ModalInput {
                id: renameField

                objectName: "renameField"
                placeholderText: dialogs.shellState.homeDialogs.renameIsProject ? "Название проекта" : "Название доски"
                text: dialogs.shellState.homeDialogs.renameText
                tag: "RenameText"
                submitTag: "RenameSubmit"
                canSubmit: dialogs.renameReady
            }
            Buttons {
                cancelTag: "BoardMenuClose"
                primaryName: "renameSubmit"
                primaryLabel: dialogs.shellState.homeDialogs.renameSaving ? "Сохранение…" : "Сохранить"
                primaryTag: "RenameSubmit"
                primaryEnabled: dialogs.renameReady
            }
        }
    }
}
