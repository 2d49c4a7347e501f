import QtQuick

// A section of the home screen in the sidebar; shaded while it is the section shown.
KitButton {
    id: item

    property string iconName: ""
    property string label: ""
    property string key: ""
    property string current: ""

    width: parent ? parent.width : implicitWidth
    topPadding: 8
    bottomPadding: 8
    leftPadding: 10
    rightPadding: 10
    tag: "HomeNav"
    payload: key
    look: Style.look(key === current ? Style.navActive : lit ? Style.hover : "transparent", Style.normal, "transparent", 0, 8)
    contentItem: Row {
        spacing: 10

        TintedIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: item.iconName
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            font.pixelSize: 14
        }
    }
}
