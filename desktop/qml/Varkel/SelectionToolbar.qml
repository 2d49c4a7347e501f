pragma ComponentBehavior: Bound

import QtQuick

// The selection toolbar over the board: a panel of the controls that fit the selection, placed
// above or below it as the shell computed, and the sub-popup one of its controls opened. Laid
// over the board area, which it leaves free to the pointer outside the panels.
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

    // The open sub-popup under the bar, below its control.
    SubpopupPanel {
        objectName: "selectionSubpopup"
        x: root.shellState.selSubpopupAt.x
        y: root.shellState.selSubpopupAt.y
        body: bar.visible && root.shellState.selSubpopupBody ? root.shellState.selSubpopupBody : undefined
        colors: {
            const picker = root.shellState.colorPicker
            return {recent: picker.recentColors ?? [], custom: picker.customColors ?? [], pickerOpen: picker.open ?? false,
                    hue: picker.hue ?? 0, saturation: picker.saturation ?? 0, value: picker.value ?? 0,
                    hexInput: picker.hexInput ?? ""}
        }
    }
}
