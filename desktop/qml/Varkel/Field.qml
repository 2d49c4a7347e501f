import QtQuick

// A form's control under its label.
Column {
    id: field

    property string label: ""
    default property alias control: holder.data

    width: parent ? parent.width : implicitWidth
    spacing: 5

    KitText {
        text: field.label
        font.bold: true
    }
    Column {
        id: holder

        width: parent.width
    }
}
