pragma ComponentBehavior: Bound

import QtQuick

// Projects as a table: name, owner, date and the dots.
Column {
    id: list

    property var projects: null

    width: parent ? parent.width : implicitWidth

    ListHeader {
        thumbnails: false
    }
    Repeater {
        model: list.projects

        KitButton {
            id: row

            required property int index
            required property var model

            objectName: "projectRow" + index
            width: list.width
            topPadding: 10
            bottomPadding: 10
            leftPadding: 6
            rightPadding: 6
            tag: "OpenProject"
            payload: ({id: model.projectId, name: model.name})
            look: Style.look(lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)

            contentItem: Row {
                spacing: 12

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, row.width - row.leftPadding - row.rightPadding - 160 - 130 - 44 - 3 * 12)
                    spacing: 6

                    StarIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.model.star
                        size: 15
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.model.name
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 160
                    text: "You"
                    color: Style.secondary
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 130
                    text: row.model.createdLabel
                    color: Style.secondary
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    // The dots' height: an 18-high icon in padding 4.
                    height: 26

                    DotsButton {
                        anchors.right: parent.right
                        tag: "ProjectMenu"
                        payload: ({id: row.model.projectId, name: row.model.name})
                    }
                }
            }
        }
    }
}
