import QtQuick

// A page's title over its subtitle.
Column {
    property string title: ""
    property string subtitle: ""

    spacing: 4

    KitText {
        objectName: "title"
        text: parent.title
        font.pixelSize: 22
        font.bold: true
    }
    KitText {
        objectName: "subtitle"
        text: parent.subtitle
        color: Style.secondary
        font.pixelSize: 14
    }
}
