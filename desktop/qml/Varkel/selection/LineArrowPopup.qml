import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The line's arrows: none, at the start, the end or both; with an arrow, the head styles.
Column {
    id: popup

    property var body: ({rows: [{toggles: []}]})
    readonly property var arrows: popup.body.rows[0]

    spacing: 8

    Row {
        spacing: 4
        TextToggleButton {
            objectName: "toggle none"
            anchors.verticalCenter: parent.verticalCenter
            label: "None"
            active: popup.arrows.toggles.length > 0 && popup.arrows.toggles[0].active
            tag: popup.arrows.tag
            payload: "none"
        }
        IconToggleRow {
            anchors.verticalCenter: parent.verticalCenter
            row: ({tag: popup.arrows.tag, toggles: popup.arrows.toggles.slice(1)})
            iconOf: value => "arrow-" + value
            iconWidth: 22
        }
    }
    IconToggleRow {
        objectName: "heads"
        visible: popup.body.rows.length > 1
        row: popup.body.rows.length > 1 ? popup.body.rows[1] : ({toggles: []})
        iconOf: value => "head-" + value
    }
}
