import QtQuick

// The undo or redo arrow of a pill: faded, unlit and silent while not enabled.
KitButton {
    id: control

    property bool redo: false

    padding: 5
    look: Style.look(enabled && lit ? Style.hover : "transparent", enabled ? "#333333" : "#C6C6C6", "transparent", 0, 6)

    contentItem: Item {
        implicitWidth: 18
        implicitHeight: 18

        Image {
            objectName: "arrow"
            anchors.centerIn: parent
            source: "image://arrow/" + (control.redo ? "redo" : "undo")
            // This Qt's linter knows no QSize.
            // qmllint disable type
            sourceSize: Qt.size(18, 18)
            // qmllint enable type
            width: 18
            height: 18
            opacity: control.enabled ? 1 : 0.3
        }
    }
}
