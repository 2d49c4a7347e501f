import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The project's tags, the card's checked; a new tag once the project is known.
Column {
    id: popup

    property var panel: ({tags: [], projectId: "", card: {tagIds: []}})

    width: 230
    spacing: 2

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.panel.tags
        DictItemRow {
            required property var modelData
            width: popup.width
            kind: "tag"
            entry: modelData
            selected: popup.panel.card.tagIds.indexOf(modelData.id) >= 0
            withCheck: true
            panel: popup.panel
        }
    }
    // qmllint enable
    Text {
        visible: popup.panel.tags.length === 0
        text: "Нет тегов"
        font.pixelSize: 12
        color: "#8A909A"
    }
    DictAddForm {
        visible: popup.panel.projectId !== ""
        width: popup.width
        kind: "tag"
        panel: popup.panel
    }
}
