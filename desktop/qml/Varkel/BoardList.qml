pragma ComponentBehavior: Bound

import QtQuick

// Boards as a table: preview, title and project, owner, date and the dots.
Column {
    id: list

    property var boards: null

    width: parent ? parent.width : implicitWidth

    ListHeader {
        objectName: "listHeader"
    }
    Repeater {
        model: list.boards

        KitButton {
            id: row

            required property int index
            required property var model

            // Its title in its name: runs that cannot read the screen find a row by what it shows.
            objectName: "boardRow:" + model.title
            Accessible.name: model.title
            width: list.width
            topPadding: 8
            bottomPadding: 8
            leftPadding: 6
            rightPadding: 6
            tag: "OpenBoard"
            payload: ({id: model.boardId, title: model.title})
            look: Style.look(lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)

            contentItem: Row {
                spacing: 12

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                    height: 40
                    radius: 4
                    clip: true
                    color: row.model.preview !== "" ? "#F2F2F4" : "#F0F0F2"
                    border.color: Style.fieldBorder
                    border.width: 1

                    Image {
                        anchors.fill: parent
                        anchors.margins: 2
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        source: row.model.preview
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, row.width - row.leftPadding - row.rightPadding - 56 - 160 - 130 - 44 - 4 * 12)
                    spacing: 1

                    Row {
                        spacing: 6

                        StarIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.model.star
                            size: 15
                        }
                        KitText {
                            objectName: "title"
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.model.title
                            font.pixelSize: 14
                            font.bold: true
                        }
                    }
                    KitText {
                        text: row.model.projectLabel
                        color: Style.secondary
                        font.pixelSize: 12
                    }
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 160
                    elide: Text.ElideRight
                    text: row.model.owner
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
                        objectName: "dots"
                        anchors.right: parent.right
                        tag: "BoardMenu"
                        payload: ({id: row.model.boardId, name: row.model.title})
                    }
                }
            }
        }
    }
}
