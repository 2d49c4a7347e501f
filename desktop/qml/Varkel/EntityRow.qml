import QtQuick

// A row naming one thing with its icon, lit blue under the pointer.
KitButton {
    id: row

    property string iconName: ""
    property string label: ""

    width: parent ? parent.width : implicitWidth
    topPadding: 6
    bottomPadding: 6
    leftPadding: 8
    rightPadding: 8
    look: Style.look(lit ? Style.selected : "transparent", Style.normal, "transparent", 0, 6)

    contentItem: Row {
        spacing: 10

        TintedIcon {
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            iconWidth: 16
            iconHeight: 16
        }
        KitText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.availableWidth - 16 - parent.spacing)
            text: row.label
            elide: Text.ElideRight
        }
    }
}
