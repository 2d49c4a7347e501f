import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The home screen's one dialog, the first that applies: create a board, import a backup, create
// a project, confirm a board's deletion, rename. Its backdrop and "Отмена" send its cancel.
WindowDialog {
    id: dialogs

    required property var shellState
    readonly property string shown: shellState.createBoardOpen ? "createBoard"
                                    : shellState.importOpen ? "import"
                                    : shellState.createProjectOpen ? "createProject"
                                    : shellState.deleteBoardOpen ? "deleteBoard"
                                    : shellState.renameOpen ? "rename" : ""
    readonly property var cancelTags: ({createBoard: "CreateClose", import: "ImportClose",
                                        createProject: "CreateProjectClose", deleteBoard: "BoardDeleteCancel",
                                        rename: "BoardMenuClose"})
    readonly property bool createBoardReady: shellState.createBoardName.trim() !== "" && shellState.createBoardProject !== ""
                                             && !shellState.createBoardBusy
    readonly property bool importReady: shellState.importProject !== "" && shellState.importFile !== "" && !shellState.importBusy
    readonly property bool createProjectReady: shellState.createProjectName.trim() !== "" && !shellState.createProjectBusy
    readonly property bool renameReady: shellState.renameText.trim() !== "" && !shellState.renameSaving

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
                text: dialogs.shellState.createBoardName
                tag: "CreateName"
                submitTag: "CreateSubmit"
                canSubmit: dialogs.createBoardReady
            }
            LightPickList {
                width: parent.width
                objectName: "createBoardProject"
                model: dialogs.shellState.projectOptions
                chosen: dialogs.shellState.createBoardProject
                onPicked: (id, name) => Shell.send("CreateProjectSel", {id: id, name: name})
            }
            LightPickList {
                width: parent.width
                objectName: "createBoardVisibility"
                model: [{id: "private", name: "Приватная"}, {id: "public", name: "Публичная"}]
                chosen: dialogs.shellState.createBoardVisibility === "public" ? "Публичная" : "Приватная"
                onPicked: id => Shell.send("CreateVisSel", id)
            }
            Buttons {
                cancelTag: "CreateClose"
                primaryName: "createBoardSubmit"
                primaryLabel: dialogs.shellState.createBoardBusy ? "Создание…" : "Создать"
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
                model: dialogs.shellState.projectOptions
                chosen: dialogs.shellState.importProject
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
                    text: dialogs.shellState.importFileName !== "" ? dialogs.shellState.importFileName : "Выбрать файл (.varkel)"
                    font.pixelSize: 14
                    elide: Text.ElideMiddle
                }
            }
            Buttons {
                cancelTag: "ImportClose"
                primaryName: "importSubmit"
                primaryLabel: dialogs.shellState.importBusy ? "Импорт…" : "Импорт"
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
                text: dialogs.shellState.createProjectName
                tag: "CreateProjectName"
                submitTag: "CreateProjectSubmit"
                canSubmit: dialogs.createProjectReady
            }
            Buttons {
                cancelTag: "CreateProjectClose"
                primaryName: "createProjectSubmit"
                primaryLabel: dialogs.shellState.createProjectBusy ? "Создание…" : "Создать"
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
                text: "Удалить доску «" + dialogs.shellState.deleteBoardTitle + "»? Это действие необратимо."
                font.pixelSize: 14
            }
            Buttons {
                cancelTag: "BoardDeleteCancel"
                primaryName: "deleteBoardSubmit"
                primaryLabel: "Удалить"
                primaryTag: "BoardDelete"
                primaryPayload: dialogs.shellState.deleteBoardId
            }
        }
    }

    ModalCard {
        objectName: "renameCard"
        anchors.centerIn: parent
        visible: dialogs.shown === "rename"
        title: dialogs.shellState.renameIsProject ? "Переименовать проект" : "Переименовать доску"
        closeTag: "BoardMenuClose"

        Column {
            width: parent.width
            spacing: 14

            ModalInput {
                id: renameField

                objectName: "renameField"
                placeholderText: dialogs.shellState.renameIsProject ? "Название проекта" : "Название доски"
                text: dialogs.shellState.renameText
                tag: "RenameText"
                submitTag: "RenameSubmit"
                canSubmit: dialogs.renameReady
            }
            Buttons {
                cancelTag: "BoardMenuClose"
                primaryName: "renameSubmit"
                primaryLabel: dialogs.shellState.renameSaving ? "Сохранение…" : "Сохранить"
                primaryTag: "RenameSubmit"
                primaryEnabled: dialogs.renameReady
            }
        }
    }
}
