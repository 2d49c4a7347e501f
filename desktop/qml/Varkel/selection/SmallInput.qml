import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// A sub-popup's one-line input: each edit sends `tag` with the text, Enter sends `submitTag`
// (with the text when `submitWithText`, else with `submitValue` when it is set).
TextField {
    id: input

    property string tag: ""
    property string submitTag: ""
    property bool submitWithText: false
    property string submitValue: ""

    font.family: Style.family
    font.pixelSize: 13
    color: Style.normal
    placeholderTextColor: Style.secondary
    selectionColor: Style.selected
    selectedTextColor: Style.normal
    background: Rectangle {
        color: "white"
        border.color: Style.fieldBorder
        border.width: 1
        radius: 6
    }

    onTextEdited: Shell.send(input.tag, input.text)
    onAccepted: {
        if (input.submitWithText)
            Shell.send(input.submitTag, input.text)
        else if (input.submitValue !== "")
            Shell.send(input.submitTag, input.submitValue)
        else
            Shell.send(input.submitTag)
    }
}
