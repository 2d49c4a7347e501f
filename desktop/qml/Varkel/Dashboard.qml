pragma ComponentBehavior: Bound

import QtQuick

// The first page: recent and starred boards side by side, and the recent projects.
Column {
    id: dashboard

    required property var shellState

    spacing: 16

    HomeHeading {
        title: "Главная"
        subtitle: "Ваши доски и проекты с первого взгляда."
    }
    Row {
        id: halves

        width: dashboard.width
        spacing: 16

        HomeSection {
            objectName: "recent"
            width: (halves.width - halves.spacing) / 2
            title: "Недавние"
            subtitle: "Быстрый доступ к последним доскам"

            Column {
                width: parent.width
                spacing: 2

                Repeater {
                    model: dashboard.shellState.dashboardRecent

                    HomeBoardRow {
                        required property int index
                        required property var model

                        objectName: "board" + index
                        boardId: model.boardId
                        title: model.title
                        favorite: model.star
                        createdAt: model.createdLabel
                        preview: model.preview
                    }
                }
            }
        }
        HomeSection {
            objectName: "starred"
            width: (halves.width - halves.spacing) / 2
            title: "Избранное"
            subtitle: "Самые важные доски — всегда под рукой"

            Column {
                width: parent.width
                spacing: 2

                Repeater {
                    id: starred

                    model: dashboard.shellState.dashboardStarred

                    HomeBoardRow {
                        required property int index
                        required property var model

                        objectName: "starred" + index
                        boardId: model.boardId
                        title: model.title
                        favorite: model.star
                        createdAt: model.createdLabel
                        preview: model.preview
                    }
                }
                EmptyText {
                    objectName: "starredHint"
                    visible: starred.count === 0
                    gap: 8
                    text: "Нет избранных досок. Отметьте доску звёздочкой, чтобы она появилась здесь."
                }
            }
        }
    }
    HomeSection {
        width: dashboard.width
        title: "Недавние проекты"
        subtitle: "Ваши последние проекты"

        Row {
            id: projects

            width: parent.width
            spacing: 16

            Repeater {
                model: dashboard.shellState.dashboardProjects

                ProjectCard {
                    required property int index
                    required property var model

                    objectName: "recentProject" + index
                    width: (projects.width - projects.spacing) / 2
                    projectId: model.projectId
                    name: model.name
                    favorite: model.star
                    createdLabel: model.createdLabel
                }
            }
        }
    }
}
