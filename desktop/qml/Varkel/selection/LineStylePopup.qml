import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The line's thickness, its type, its pattern and its joints.
Column {
    id: popup

    property var body: ({rows: [{toggles: []}, {toggles: []}, {toggles: []}], sliders: []})

    spacing: 8

    BodySliders {
        model: popup.body.sliders
    }
    IconToggleRow {
        row: popup.body.rows[0]
        iconOf: value => "line-" + value
        iconWidth: 30
    }
    IconToggleRow {
        row: popup.body.rows[1]
        iconOf: value => "pattern-" + value
        iconWidth: 30
        iconHeight: 10
    }
    IconToggleRow {
        row: popup.body.rows[2]
        iconOf: value => "joint-" + value
        iconWidth: 30
    }
}
