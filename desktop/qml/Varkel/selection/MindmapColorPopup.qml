import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// "Цвет ветви": the branch colours in rows of five, the current one ringed.
Column {
    id: popup

    property var body: ({rows: []})

    spacing: 8

    BodyTitle {
        text: popup.body.title ?? ""
    }
    Column {
        spacing: 4
        // Swatches are delegates inside delegates, which this Qt's linter takes for unqualified reaches.
        // qmllint disable
        Repeater {
            model: popup.body.rows
            Row {
                id: branchRow
                required property var modelData
                spacing: 4
                Repeater {
                    model: branchRow.modelData.toggles
                    KitButton {
                        required property var modelData
                        objectName: "toggle " + modelData.value
                        width: 20
                        height: 20
                        tag: branchRow.modelData.tag
                        payload: modelData.value
                        look: Style.look(Kit.colorFromHex(modelData.value), "black", modelData.active ? "#1A1C20" : "transparent",
                                         modelData.active ? 2 : 0, 5)
                    }
                }
            }
        }
        // qmllint enable
    }
}
