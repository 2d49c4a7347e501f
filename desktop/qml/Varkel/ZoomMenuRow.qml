// A row of the zoom menu, in the look of an unselected choice.
KitButton {
    id: row

    property string label: ""

    width: 200
    topPadding: 7
    bottomPadding: 7
    leftPadding: 10
    rightPadding: 10
    look: Style.pick(false, lit)

    contentItem: KitText {
        text: row.label
        color: row.look.foreground
    }
}
