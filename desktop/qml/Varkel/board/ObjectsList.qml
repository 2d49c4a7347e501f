import QtQuick
import Varkel

// The board's elements under the objects button: the first rows of the list, each framing its
// element when pressed and selecting it when the pointer enters. `view` is the objects record;
// only the rows in sight are made.
Panel {
    id: list

    property var view: ({})
    readonly property var rows: view.rows ?? []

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
            visible: list.rows.length === 0
            leftPadding: 8
            topPadding: 6
            bottomPadding: 6
            text: "Нет объектов"
            font.pixelSize: 13
            color: "#888888"
        }
        ListView {
            objectName: "objectRows"
            visible: list.rows.length > 0
            width: parent.width
            height: 360
            clip: true
            spacing: 1
            model: list.rows
            boundsBehavior: Flickable.StopAtBounds

            delegate: KitButton {
                id: row

                required property var modelData
                objectName: "object " + modelData.id
                width: ListView.view.width
                topPadding: 6
                bottomPadding: 6
                leftPadding: 8
                rightPadding: 8
                look: Style.look(lit ? Style.selected : "transparent", Style.normal, "transparent", 0, 6)
                onHoveredChanged: {
                    if (hovered)
                        Shell.send("SelectById", modelData.id)
                }
                onPressed: Shell.send("FocusById", modelData.id)
                contentItem: KitText {
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
        }
    }
}
