import QtQuick

// The three orders of a list, by their keys.
LightPickList {
    id: pick

    property string current: "newest"
    readonly property var orders: [{id: "newest", name: "Сначала новые"}, {id: "name", name: "По имени"},
                                   {id: "oldest", name: "Сначала старые"}]

    model: orders
    chosen: orders.find(order => order.id === current)?.name ?? ""
    font.pixelSize: 13
    topPadding: 6
    bottomPadding: 6
    leftPadding: 10
}
