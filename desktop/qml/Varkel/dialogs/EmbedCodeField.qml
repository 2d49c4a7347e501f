import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The embed code editor's multi-line field: every edit goes to the application; the command
// key (Ctrl, or the logo key that X11 reports as Meta) with Enter places the code, Escape closes
// the editor, and every other key is the field's own.
TextArea {
    id: field

    // The application's text; what comes back from it is no edit.
    property string content: ""

    padding: 12
    font.pixelSize: 16
    font.family: Style.family
    wrapMode: TextEdit.Wrap
    color: "#1F293A"
    placeholderTextColor: "#677082"
    selectionColor: "#C7D2FE"
    selectedTextColor: "#1F293A"
    text: content
    onTextChanged: {
        if (text !== content)
            Shell.send("IframeEmbedEdit", text)
    }
    Keys.onPressed: event => {
        const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (enter && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))) {
            event.accepted = true
            Shell.send("IframeEmbedSubmit")
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true
            Shell.send("IframeEmbedClose")
        }
    }
    background: Rectangle {
        objectName: "embedFieldFrame"
        radius: 12
        color: "white"
        border.color: field.activeFocus ? "#8193FF" : "#CBD0DC"
        border.width: field.activeFocus ? 2 : 1
    }
}
