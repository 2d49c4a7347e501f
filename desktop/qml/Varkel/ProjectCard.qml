import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A project as a card: in the dashboard's form its name and date, in the grid's also its dots,
// owner and date of change.
KitButton {
    id: card

    property string projectId: ""
    property string name: ""
    property bool favorite: false
    property string createdLabel: ""
    property bool gridForm: false

    padding: 16
    tag: "OpenProject"
    payload: ({id: projectId, name: name})
    look: Style.look(lit ? Style.searchFill : "white", Style.normal, Style.fieldBorder, 1, 10)

    contentItem: Column {
        spacing: 2

        Row {
            spacing: 6

            StarIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.favorite
                size: card.gridForm ? 15 : 14
            }
            KitText {
                objectName: "name"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, card.width - card.leftPadding - card.rightPadding - (card.favorite ? 21 : 0)
                                - (card.gridForm ? 6 + 26 : 0))
                elide: Text.ElideRight
                text: card.name
                font.pixelSize: 15
                font.bold: true
            }
            DotsButton {
                objectName: "dots"
                anchors.verticalCenter: parent.verticalCenter
                visible: card.gridForm
                tag: "ProjectMenu"
                payload: ({id: card.projectId, name: card.name})
            }
        }
        KitText {
            visible: card.gridForm
            text: "Владелец You"
            color: Style.secondary
            font.pixelSize: 12
        }
        KitText {
            text: (card.gridForm ? "Изменено " : "Создано ") + card.createdLabel
            color: Style.secondary
            font.pixelSize: 12
        }
    }
}
