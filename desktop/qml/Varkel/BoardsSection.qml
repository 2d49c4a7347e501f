import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// Every board: the section's actions, its order, project filter and layout, then the boards.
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
            title: "Доски"
            subtitle: "Доски в вашем пространстве."
        }
        Item {
            width: Math.max(0, section.width - heading.width - importButton.width - createButton.width - 3 * 10)
            height: 1
        }
        HomeActionButton {
            id: importButton

            objectName: "importButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "upload"
            label: "Импорт"
            tag: "ImportOpen"
        }
        HomeActionButton {
            id: createButton

            objectName: "createBoardButton"
            anchors.verticalCenter: parent.verticalCenter
            primary: true
            iconName: "plus"
            label: "Создать доску"
            tag: "CreateOpen"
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

            objectName: "boardSort"
            anchors.verticalCenter: parent.verticalCenter
            current: section.shellState.homePage.boardSort
            onPicked: id => Shell.send("BoardSort", id)
        }
        KitText {
            id: projectLabel

            anchors.verticalCenter: parent.verticalCenter
            text: "Проект"
            color: Style.secondary
        }
        LightPickList {
            id: filter

            objectName: "boardFilter"
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 13
            topPadding: 6
            bottomPadding: 6
            leftPadding: 10
            readonly property string allBoards: "Все доски"

            model: [{id: "", name: allBoards}].concat(section.shellState.homeDialogs.projectOptions)
            // An empty project id filters nothing out.
            chosen: section.shellState.homePage.boardFilterId !== "" ? section.shellState.homePage.boardFilterName : allBoards
            onPicked: (id, name) => Shell.send("BoardFilter", {id: id, name: name})
        }
        Item {
            width: Math.max(0, section.width - sortLabel.width - sort.width - projectLabel.width - filter.width
                            - gridToggle.width - listToggle.width - 6 * 10)
            height: 1
        }
        ViewToggle {
            id: gridToggle

            objectName: "gridToggle"
            anchors.verticalCenter: parent.verticalCenter
            key: "grid"
            iconName: "view-grid"
            current: section.shellState.homePage.boardsView
        }
        ViewToggle {
            id: listToggle

            objectName: "listToggle"
            anchors.verticalCenter: parent.verticalCenter
            key: "list"
            iconName: "view-list"
            current: section.shellState.homePage.boardsView
        }
    }
    EmptyText {
        visible: section.shellState.sectionBoards.count === 0
        text: "Досок нет"
    }
    BoardList {
        objectName: "boardList"
        visible: section.shellState.sectionBoards.count > 0 && section.shellState.homePage.boardsView === "list"
        boards: visible ? section.shellState.sectionBoards : null
    }
    BoardGrid {
        objectName: "boardGrid"
        visible: section.shellState.sectionBoards.count > 0 && section.shellState.homePage.boardsView !== "list"
        boards: visible ? section.shellState.sectionBoards : null
    }
}
