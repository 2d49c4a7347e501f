import QtQuick

// A row of the account menu: an icon and its label.
KitButton {
    id: item

    property string iconName: ""
    property string label: ""
    // Board rows are wider and may be drawn in the danger colour.
    property bool danger: false
    property color iconColor: danger ? Style.danger : Style.normal
    property color labelColor: danger ? Style.danger : Style.normal

    width: parent ? parent.width : implicitWidth
    topPadding: 7
    bottomPadding: 7
    leftPadding: 8
    rightPadding: 8
    look: Style.menuRow(lit)
    contentItem: Row {
        spacing: 10

        TintedIcon {
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            name: item.iconName
            color: item.iconColor
            iconWidth: 16
            iconHeight: 16
        }
        KitText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            color: item.labelColor
        }
    }
}
