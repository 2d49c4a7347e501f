import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The zoom pill at the bottom right: out, the zoom (opening its menu above the pill) and in.
Column {
    id: zoom

    required property var shellState

    spacing: 6

    Panel {
        objectName: "zoomMenu"
        visible: zoom.shellState.zoomMenuOpen
        anchors.right: parent.right
        width: menu.width + 12
        height: menu.height + 12

        Column {
            id: menu

            x: 6
            y: 6
            spacing: 2

            ZoomMenuRow {
                objectName: "zoomReset"
                label: "Масштаб 100%"
                tag: "ZoomReset"
            }
            ZoomMenuRow {
                objectName: "zoomFit"
                label: "Вписать в экран"
                tag: "ZoomFit"
            }
        }
    }

    Panel {
        objectName: "zoomPill"
        anchors.right: parent.right
        width: row.width + 12
        height: row.height + 8

        Row {
            id: row

            x: 6
            y: 4
            spacing: 4

            KitButton {
                objectName: "zoomOut"
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                tag: "ZoomOut"
                padding: 0
                look: Style.look(lit ? Style.hover : "transparent", "#333333", "transparent", 0, 4)
                contentItem: KitText { text: "−"; font.pixelSize: 16; color: "#333333"; horizontalAlignment: Text.AlignHCenter }
            }
            ValueButton {
                objectName: "zoomValue"
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                topPadding: 0
                bottomPadding: 0
                leftPadding: 10
                rightPadding: 10
                label: zoom.shellState.zoomLabel
                tag: "ZoomMenuToggle"
            }
            KitButton {
                objectName: "zoomIn"
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                tag: "ZoomIn"
                padding: 0
                look: Style.look(lit ? Style.hover : "transparent", "#333333", "transparent", 0, 4)
                contentItem: KitText { text: "+"; font.pixelSize: 16; color: "#333333"; horizontalAlignment: Text.AlignHCenter }
            }
        }
    }
}
