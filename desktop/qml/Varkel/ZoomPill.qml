import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The zoom pill at the bottom right: out, the zoom (opening its menu above the pill) and in.
Column {
    id: zoom

    required property var shellState

    spacing: 6

    Panel {
        objectName: "zoomMenu"
        visible: zoom.shellState.boardScreen.zoomMenuOpen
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

    Pill {
        objectName: "zoomPill"
        anchors.right: parent.right
        width: row.width + 12
        height: row.height + 8

        Row {
            id: row

            x: 6
            y: 4
            spacing: 4

            FlatButton {
                objectName: "zoomOut"
                anchors.verticalCenter: parent.verticalCenter
                label: "−"
                tag: "ZoomOut"
            }
            ValueButton {
                objectName: "zoomValue"
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                topPadding: 0
                bottomPadding: 0
                leftPadding: 10
                rightPadding: 10
                label: zoom.shellState.boardScreen.zoomLabel
                tag: "ZoomMenuToggle"
            }
            FlatButton {
                objectName: "zoomIn"
                anchors.verticalCenter: parent.verticalCenter
                label: "+"
                tag: "ZoomIn"
            }
        }
    }
}
