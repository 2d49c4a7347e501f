pragma ComponentBehavior: Bound

import QtQuick

// Projects as cards, three to a row.
Grid {
    id: grid

    property var projects: null

    width: parent ? parent.width : implicitWidth
    columns: 3
    spacing: 16

    Repeater {
        model: grid.projects

        ProjectCard {
            required property int index
            required property var model

            objectName: "project" + index
            width: (grid.width - 2 * grid.spacing) / 3
            gridForm: true
            projectId: model.projectId
            name: model.name
            favorite: model.star
            createdLabel: model.createdLabel
        }
    }
}
