import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A sub-popup's row of labelled toggles ({tag, toggles: [{value, label, active}]}); `numeric`
// sends the value as a number.
Row {
    id: textRow

    property var row: ({toggles: []})
    property bool numeric: false

    spacing: 4

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: textRow.row.toggles
        TextToggleButton {
            required property var modelData
            objectName: "toggle " + modelData.value
            label: modelData.label
            active: modelData.active
            tag: textRow.row.tag
            payload: textRow.numeric ? Number(modelData.value) : modelData.value
        }
    }
    // qmllint enable
}
