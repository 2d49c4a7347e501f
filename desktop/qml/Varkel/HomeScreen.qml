pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The signed-in user's boards with their previews; a row opens its board in a tab. Beside the
// list, the three creation actions, each with its dialog.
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
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: actions.left
        anchors.margins: 16
        model: home.shellState.boards

        delegate: ItemDelegate {
            id: row

            required property int index
            required property string boardId
            required property string title
            required property bool hasThumb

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

            Image {
                objectName: "thumb" + row.index
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.rightMargin: 8
                height: parent.height - 4
                width: height * 4 / 3
                fillMode: Image.PreserveAspectFit
                cache: false
                source: row.hasThumb ? "image://thumbs/" + row.boardId : ""
            }
        }
    }

    Column {
        id: actions

        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8
        visible: home.shellState.boardsLoaded

        Button {
            objectName: "createProjectButton"
            text: "Создать проект"
            onClicked: home.shell.createProjectOpen()
        }
        Button {
            objectName: "createBoardButton"
            text: "Создать доску"
            onClicked: home.shell.createOpen()
        }
        Button {
            objectName: "importButton"
            text: "Импорт"
            onClicked: home.shell.importOpen()
        }
    }

    Popup {
        objectName: "createProjectDialog"
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: home.shellState.createProjectOpen
        onOpened: {
            projectName.text = home.shellState.createProjectName
            projectName.forceActiveFocus()
        }

        Column {
            spacing: 8

            Label { text: "Новый проект" }
            TextField {
                id: projectName
                objectName: "createProjectName"
                width: 280
                placeholderText: "Название проекта"
                onTextEdited: home.shell.createProjectName(text)
                onAccepted: home.shell.createProjectSubmit()
            }
            Row {
                spacing: 8
                Button {
                    objectName: "createProjectSubmit"
                    text: "Создать"
                    enabled: !home.shellState.createProjectBusy
                    onClicked: home.shell.createProjectSubmit()
                }
                Button {
                    text: "Отмена"
                    onClicked: home.shell.createProjectClose()
                }
            }
        }
    }

    Popup {
        objectName: "createBoardDialog"
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: home.shellState.createBoardOpen
        onOpened: {
            boardName.text = home.shellState.createBoardName
            boardName.forceActiveFocus()
        }

        Column {
            spacing: 8

            Label { text: "Новая доска" }
            TextField {
                id: boardName
                objectName: "createBoardName"
                width: 280
                placeholderText: "Название доски"
                onTextEdited: home.shell.createName(text)
                onAccepted: if (!home.shellState.createBoardBusy) home.shell.createSubmit()
            }
            ComboBox {
                objectName: "createBoardProject"
                width: 280
                model: home.shellState.projectOptions
                textRole: "name"
                valueRole: "id"
                displayText: home.shellState.createBoardProject
                onActivated: index => home.shell.createProjectSel(valueAt(index), textAt(index))
            }
            Row {
                spacing: 8
                Button {
                    objectName: "createBoardSubmit"
                    text: "Создать"
                    enabled: !home.shellState.createBoardBusy
                    onClicked: home.shell.createSubmit()
                }
                Button {
                    text: "Отмена"
                    onClicked: home.shell.createClose()
                }
            }
        }
    }

    Popup {
        objectName: "importDialog"
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: home.shellState.importOpen
        onOpened: importPick.forceActiveFocus()

        Column {
            spacing: 8

            Label { text: "Импорт доски" }
            ComboBox {
                objectName: "importProject"
                width: 280
                model: home.shellState.projectOptions
                textRole: "name"
                valueRole: "id"
                displayText: home.shellState.importProject
                onActivated: index => home.shell.importProjectSel(valueAt(index), textAt(index))
            }
            Button {
                id: importPick
                objectName: "importPick"
                text: "Выбрать файл…"
                onClicked: home.shell.importPick()
            }
            Label {
                objectName: "importFile"
                width: 280
                elide: Text.ElideMiddle
                text: home.shellState.importFile
            }
            Row {
                spacing: 8
                Button {
                    objectName: "importSubmit"
                    text: "Импортировать"
                    enabled: !home.shellState.importBusy && home.shellState.importFile !== ""
                    onClicked: home.shell.importSubmit()
                }
                Button {
                    text: "Отмена"
                    onClicked: home.shell.importClose()
                }
            }
        }
    }
}
