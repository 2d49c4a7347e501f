import QtQuick

// The titles over a table of boards (with the thumbnail's empty cell) or projects, and the
// divider under them.
Column {
    id: header

    property bool thumbnails: true

    width: parent ? parent.width : implicitWidth

    Row {
        id: titles

        x: 6
        topPadding: 8
        bottomPadding: 8
        width: header.width - 2 * 6
        spacing: 12

        Item {
            visible: header.thumbnails
            width: 56
            height: 1
        }
        Repeater {
            model: [{text: "Название", width: -1}, {text: "Владелец", width: 160}, {text: "Изменено", width: 130},
                    {text: "Действия", width: 44}]

            KitText {
                required property var modelData
                required property int index

                width: modelData.width >= 0 ? modelData.width
                       : titles.width - (header.thumbnails ? 56 + 12 : 0) - 160 - 130 - 44 - 3 * 12
                horizontalAlignment: index === 3 ? Text.AlignRight : Text.AlignLeft
                text: modelData.text
                color: Style.secondary
                font.pixelSize: 12
                lineHeight: 1
            }
        }
    }
    HLine {}
}
