import QtQuick

// A menu row of a choice, marked when selected; entering it leaves the open sub-menu as it is.
KitButton {
    id: row

    property string label: ""
    property bool selected: false

    width: parent ? parent.width : implicitWidth
    topPadding: 7
    bottomPadding: 7
    leftPadding: 8
    rightPadding: 8
    look: Style.menuRow(lit)

    contentItem: Row {
        spacing: 8

        CheckOrGap {
            anchors.verticalCenter: parent.verticalCenter
            flag: row.selected
        }
        KitText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
        }
    }
}
