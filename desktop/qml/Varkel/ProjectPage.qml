import QtQuick

// A project's boards, newest first, whatever the search or the filter.
Column {
    id: page

    required property var shellState

    spacing: 16

    Row {
        spacing: 12

        KitButton {
            objectName: "back"
            anchors.verticalCenter: parent.verticalCenter
            padding: 6
            tag: "CloseProject"
            look: Style.look(lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)
            contentItem: TintedIcon {
                name: "arrow-left"
                iconWidth: 20
                iconHeight: 20
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            KitText {
                objectName: "projectName"
                text: page.shellState.homePage.openProjectName
                font.pixelSize: 22
                font.bold: true
                lineHeight: 1
            }
            KitText {
                text: "Доски проекта"
                color: Style.secondary
            }
        }
    }
    EmptyText {
        visible: page.shellState.projectPageBoards.count === 0
        leftPadding: 0
        text: "В этом проекте нет досок"
    }
    BoardGrid {
        visible: page.shellState.projectPageBoards.count > 0
        boards: page.shellState.projectPageBoards
    }
}
