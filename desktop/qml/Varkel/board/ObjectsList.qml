import QtQuick
import Varkel

// The board's elements under the objects button: the first rows of the list, each framing its
// element when pressed and selecting it when the pointer enters. `view` is the objects record
// (its place), `rows` the rows' model (roles label, icon and objectId); only the rows in sight
// are made.
Panel {
    id: list

    property var view: ({})
    property var rows: null

    width: 300
    height: column.implicitHeight + 16

    Column {
        id: column

        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        KitText {
            leftPadding: 8
            text: "ОБЪЕКТЫ"
            font.pixelSize: 11
            font.bold: true
            color: "#888888"
        }
        KitText {
            objectName: "noObjects"
            visible: rowsView.count === 0
            leftPadding: 8
            topPadding: 6
            bottomPadding: 6
            text: "Нет объектов"
            font.pixelSize: 13
            color: "#888888"
        }
        ListView {
            id: rowsView

            objectName: "objectRows"
            visible: count > 0
            width: parent.width
            height: 360
            clip: true
            spacing: 1
            // Rows are made as they scroll into sight, none ahead: opening the list over a large
            // board makes one screen of them.
            cacheBuffer: 0
            model: list.rows
            boundsBehavior: Flickable.StopAtBounds

            delegate: EntityRow {
                // The row's label is the entity row's own property: the roles come in the model.
                required property var model
                readonly property string objectId: model.objectId

                objectName: "object " + objectId
                width: ListView.view.width
                label: model.label
                iconName: model.icon
                onHoveredChanged: {
                    if (hovered)
                        Shell.send("SelectById", objectId)
                }
                onPressed: Shell.send("FocusById", objectId)
            }
        }
    }
}
