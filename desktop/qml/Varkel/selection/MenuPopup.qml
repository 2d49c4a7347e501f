import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A column of menu rows ({value, label}), each sending the body's item tag with its value.
Column {
    id: popup

    property var body: ({items: []})

    spacing: 1

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.body.items
        MenuActionItem {
            required property var modelData
            objectName: "item " + modelData.value
            width: popup.width
            label: modelData.label
            tag: popup.body.itemTag
            payload: modelData.value
        }
    }
    // qmllint enable
}
