import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// A dialog's text input: each edit sends `tag` with the text; Enter sends `submitTag` only
// while the dialog's primary button is enabled (`canSubmit`).
TextField {
    id: input

    property string tag: ""
    property string submitTag: ""
    property bool canSubmit: true

    width: parent ? parent.width : implicitWidth
    topPadding: 10
    bottomPadding: 10
    leftPadding: 12
    rightPadding: 12
    font.family: Style.family
    font.pixelSize: 15
    color: Style.normal
    placeholderTextColor: Style.secondary
    selectionColor: Style.selected
    selectedTextColor: Style.normal
    background: Rectangle {
        color: "white"
        border.color: Style.fieldBorder
        border.width: 1
        radius: 10
    }
    onTextEdited: Shell.send(input.tag, text)
    onAccepted: {
        if (input.canSubmit)
            Shell.send(input.submitTag)
    }
}
