import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The fonts, the current one bulleted and a loading one marked, in a list that scrolls.
Item {
    id: popup

    property var body: ({items: []})

    implicitWidth: 180
    implicitHeight: 320

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    ListView {
        objectName: "fonts"
        anchors.fill: parent
        clip: true
        spacing: 1
        model: popup.body.items
        delegate: MenuActionItem {
            required property var modelData
            objectName: "font " + modelData.value
            width: ListView.view.width
            label: modelData.label
            tag: popup.body.itemTag
            payload: modelData.value
        }
    }
    // qmllint enable
}
