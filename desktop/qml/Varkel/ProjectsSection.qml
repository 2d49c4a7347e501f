import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// Every project: the section's action, its order and layout, then the projects.
Column {
    id: section

    required property var shellState

    spacing: 16

    Row {
        width: section.width
        spacing: 10

        HomeHeading {
            id: heading

            anchors.verticalCenter: parent.verticalCenter
            title: "Проекты"
            subtitle: "Проекты, которые вы создали или в которых состоите."
        }
        Item {
            width: Math.max(0, section.width - heading.width - createButton.width - 2 * 10)
            height: 1
        }
        HomeActionButton {
            id: createButton

            objectName: "createProjectButton"
            anchors.verticalCenter: parent.verticalCenter
            primary: true
            iconName: "plus"
            label: "Создать проект"
            tag: "CreateProjectOpen"
        }
    }
    Row {
        width: section.width
        spacing: 10

        KitText {
            id: sortLabel

            anchors.verticalCenter: parent.verticalCenter
            text: "Сортировка"
            color: Style.secondary
        }
        SortPickList {
            id: sort

            objectName: "projectSort"
            anchors.verticalCenter: parent.verticalCenter
            current: section.shellState.homePage.projectSort
            onPicked: id => Shell.send("ProjectSort", id)
        }
        Item {
            width: Math.max(0, section.width - sortLabel.width - sort.width - gridToggle.width - listToggle.width - 4 * 10)
            height: 1
        }
        ViewToggle {
            id: gridToggle

            anchors.verticalCenter: parent.verticalCenter
            tag: "ProjectsView"
            key: "grid"
            iconName: "view-grid"
            current: section.shellState.homePage.projectsView
        }
        ViewToggle {
            id: listToggle

            anchors.verticalCenter: parent.verticalCenter
            tag: "ProjectsView"
            key: "list"
            iconName: "view-list"
            current: section.shellState.homePage.projectsView
        }
    }
    EmptyText {
        visible: section.shellState.sectionProjects.count === 0
        text: "Проектов нет"
    }
    ProjectList {
        visible: section.shellState.sectionProjects.count > 0 && section.shellState.homePage.projectsView === "list"
        projects: visible ? section.shellState.sectionProjects : null
    }
    ProjectGrid {
        visible: section.shellState.sectionProjects.count > 0 && section.shellState.homePage.projectsView !== "list"
        projects: visible ? section.shellState.sectionProjects : null
    }
}
