import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A menu over the home screen: a clear backdrop over the whole tab whose press sends the close
// message, and the menu's panel at (panelX, panelY). A press on the panel that no row takes
// sends Tick, so it never reaches the backdrop.
MouseArea {
    id: layer

    property string closeTag: ""
    property real panelX: 0
    property real panelY: 0
    property real panelWidth: 220
    property real spacing: 0
    default property alias rows: column.data
    readonly property real panelHeight: column.implicitHeight + 2 * 6

    anchors.fill: parent
    hoverEnabled: true
    onPressed: Shell.send(layer.closeTag)
    onWheel: wheel => wheel.accepted = true

    Panel {
        objectName: "menuPanel"
        x: layer.panelX
        y: layer.panelY
        width: layer.panelWidth
        height: layer.panelHeight

        MouseArea {
            objectName: "panelArea"
            anchors.fill: parent
            onPressed: Shell.send("Tick")
        }

        Column {
            id: column

            x: 6
            y: 6
            width: layer.panelWidth - 2 * 6
            spacing: layer.spacing
        }
    }
}
