import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// Bold, italic, underline, strikethrough and the error mark of the selected text.
TextToggleRow {
    property var body: ({rows: [{toggles: []}]})

    row: body.rows[0]
}
