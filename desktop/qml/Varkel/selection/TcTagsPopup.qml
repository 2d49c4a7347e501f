import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The project's tags, the card's checked; a new tag once the project is known. `maxHeight` is
// the room below the popup's top, which a long list scrolls within.
Column {
    id: popup

    property var panel: ({tags: [], projectId: "", card: {tagIds: []}})
    property real maxHeight: 100000

    width: 230
    spacing: 2

    DictList {
        width: popup.width
        kind: "tag"
        panel: popup.panel
        model: popup.panel.tags
        chosen: popup.panel.card.tagIds
        withCheck: true
        maxHeight: Math.max(popup.maxHeight - (empty.visible ? empty.height + popup.spacing : 0)
                            - (add.visible ? add.height + popup.spacing : 0), 120)
    }
    Text {
        id: empty
        visible: popup.panel.tags.length === 0
        text: "Нет тегов"
        font.pixelSize: 12
        color: "#8A909A"
    }
    DictAddForm {
        id: add
        visible: popup.panel.projectId !== ""
        width: popup.width
        kind: "tag"
        panel: popup.panel
    }
}
