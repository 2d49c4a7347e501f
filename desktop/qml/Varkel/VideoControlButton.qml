import QtQuick
import QtQuick.Templates as T
import Varkel // the singletons made in C++: Shell, Kit

// A button of the video bar: a white icon, a faint white background while hovered or pressed.
T.AbstractButton {
    id: control

    property string iconName: ""
    property string tag: ""
    property real iconSize: 16

    hoverEnabled: true
    padding: 4
    implicitWidth: iconSize + leftPadding + rightPadding
    implicitHeight: iconSize + topPadding + bottomPadding

    background: Rectangle {
        color: control.hovered || control.pressed ? Qt.rgba(1, 1, 1, 0.18) : "transparent"
        radius: 6
    }
    contentItem: TintedIcon {
        name: control.iconName
        color: "#ffffff"
        iconWidth: Math.round(control.iconSize)
        iconHeight: Math.round(control.iconSize)
    }

    onClicked: Shell.send(control.tag)
}
