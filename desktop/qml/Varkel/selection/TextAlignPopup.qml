import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The selected text's alignment: left, centre, right.
Row {
    id: popup

    property var body: ({rows: [{toggles: []}]})

    spacing: 4

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.body.rows[0].toggles
        AlignButton {
            id: alignButton
            required property var modelData
            objectName: "toggle " + modelData.value
            alignment: modelData.value
            active: modelData.active
            contentItem: TintedIcon {
                name: "halign-" + alignButton.alignment
                iconWidth: 16
                iconHeight: 16
                color: alignButton.active ? Style.accent : Style.normal
            }
        }
    }
    // qmllint enable
}
