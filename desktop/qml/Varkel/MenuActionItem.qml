// A menu row that sends its message.
KitButton {
    id: row

    property string label: ""

    width: parent ? parent.width : implicitWidth
    topPadding: 7
    bottomPadding: 7
    leftPadding: 8
    rightPadding: 8
    look: Style.menuRow(lit)

    contentItem: KitText {
        text: row.label
    }
}
