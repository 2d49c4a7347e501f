import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The selected text's direction: along the line, upward or downward, sent in degrees.
IconToggleRow {
    property var body: ({rows: [{toggles: []}]})

    row: body.rows[0]
    iconOf: value => ({"0": "rotate-right", "-90": "rotate-up", "90": "rotate-down"})[value]
    numeric: true
}
