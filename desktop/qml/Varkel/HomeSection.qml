import QtQuick

// A white card of a page: its title, subtitle and content.
Rectangle {
    id: section

    property string title: ""
    property string subtitle: ""
    default property alias content: body.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 2 * 18
    color: "white"
    border.color: Style.fieldBorder
    border.width: 1
    radius: 12

    Column {
        id: column

        x: 18
        y: 18
        width: section.width - 2 * 18
        spacing: 4

        KitText {
            width: parent.width
            wrapMode: Text.Wrap
            text: section.title
            font.pixelSize: 16
            font.bold: true
        }
        KitText {
            width: parent.width
            wrapMode: Text.Wrap
            text: section.subtitle
            color: Style.secondary
        }
        Item {
            width: 1
            height: 10
        }
        Column {
            id: body

            width: parent.width
        }
    }
}
