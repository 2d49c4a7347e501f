pragma ComponentBehavior: Bound

import QtQuick

// The selection toolbar over the board: a panel of the controls that fit the selection, placed
// above or below it as the shell computed. Laid over the board area, which it leaves free to
// the pointer outside the panel.
Item {
    id: root

    required property var shellState

    Panel {
        id: bar

        objectName: "selectionToolbar"
        visible: root.shellState.selToolbarVisible
        x: root.shellState.selToolbarAt.x
        y: root.shellState.selToolbarAt.y
        width: row.implicitWidth + 12
        height: row.implicitHeight + 8

        Row {
            id: row

            x: 6
            y: 4
            spacing: 6

            Repeater {
                model: root.shellState.selToolbar

                delegate: SelectionToolbarItem {}
            }
        }
    }
}
