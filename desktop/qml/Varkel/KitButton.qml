import QtQuick
import QtQuick.Templates as T
import Varkel // the singletons made in C++: Shell, Kit

// A button of the kit: drawn from its look, which follows its status, and sending its message
// through the shell when clicked.
T.AbstractButton {
    id: control

    property string tag: ""
    property var payload: undefined
    // Hovered or pressed, as the looks take it.
    readonly property bool lit: hovered || pressed
    property var look: Style.menuRow(lit)

    hoverEnabled: true
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        color: control.look.background
        radius: control.look.radius
        border.color: control.look.border
        border.width: control.look.borderWidth
    }

    onClicked: {
        if (control.tag !== "")
            Shell.send(control.tag, control.payload)
    }
}
