import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// Aligning the selected elements to each other, and with more than two, spacing them evenly.
Column {
    id: popup

    property var body: ({rows: []})

    spacing: 4

    // Buttons are delegates inside delegates, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.body.rows
        Row {
            id: alignRow
            required property var modelData
            spacing: 4
            Repeater {
                model: alignRow.modelData.toggles
                KitButton {
                    id: alignAction
                    required property var modelData
                    objectName: "toggle " + modelData.value
                    padding: 7
                    tag: alignRow.modelData.tag
                    payload: modelData.value
                    look: Style.selectable(false, lit, 8)
                    contentItem: TintedIcon {
                        name: "objects-" + alignAction.modelData.value
                    }
                }
            }
        }
    }
    // qmllint enable
}
