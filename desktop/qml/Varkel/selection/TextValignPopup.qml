import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The selected text's vertical alignment: top, middle, bottom.
IconToggleRow {
    property var body: ({rows: [{toggles: []}]})

    row: body.rows[0]
    iconOf: value => ({top: "valign-top", middle: "valign-center", bottom: "valign-bottom"})[value]
}
