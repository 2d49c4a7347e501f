import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A sub-popup's row of icon choices ({tag, toggles: [{value, label, active}]}), each icon named
// by `iconOf` from the choice's value; `numeric` sends the value as a number.
Row {
    id: iconRow

    property var row: ({toggles: []})
    property var iconOf: value => value
    property int iconWidth: 20
    property int iconHeight: 20
    property int verticalPadding: 6
    property int horizontalPadding: 6
    property bool numeric: false

    spacing: 4

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: iconRow.row.toggles
        IconRadioButton {
            required property var modelData
            objectName: "toggle " + modelData.value
            iconName: iconRow.iconOf(modelData.value)
            iconWidth: iconRow.iconWidth
            iconHeight: iconRow.iconHeight
            topPadding: iconRow.verticalPadding
            bottomPadding: iconRow.verticalPadding
            leftPadding: iconRow.horizontalPadding
            rightPadding: iconRow.horizontalPadding
            active: modelData.active
            tag: iconRow.row.tag
            payload: iconRow.numeric ? Number(modelData.value) : modelData.value
        }
    }
    // qmllint enable
}
