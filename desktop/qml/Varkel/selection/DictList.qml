import QtQuick

// A status or tag dictionary's rows. A project may keep hundreds of entries: only the rows in
// sight are made, and the list scrolls once it would pass `maxHeight`.
ListView {
    id: list

    property string kind: "status"
    property var panel: ({})
    // The ids shown as chosen on the card.
    property var chosen: []
    property bool withCheck: false
    property real maxHeight: 100000

    width: parent ? parent.width : 230
    height: Math.min(contentHeight, maxHeight)
    visible: count > 0
    spacing: 2
    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    delegate: DictItemRow {
        required property var modelData
        width: list.width
        kind: list.kind
        entry: modelData
        selected: list.chosen.indexOf(modelData.id) >= 0
        withCheck: list.withCheck
        panel: list.panel
    }
    // qmllint enable
}
