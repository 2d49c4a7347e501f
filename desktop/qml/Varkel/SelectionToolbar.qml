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

    // The open sub-popup under its button, and the link editor row, as the shell placed them.
    SubpopupPanel {
        objectName: "selectionSubpopup"
        x: root.shellState.selSubpopupAt.x
        y: root.shellState.selSubpopupAt.y
        body: root.shellState.selSubpopup !== "" && root.shellState.selSubpopupBody ? root.shellState.selSubpopupBody
                                                                                   : undefined
        colors: ({
            pickerOpen: root.shellState.colorPicker.open,
            hue: root.shellState.colorPicker.hue,
            saturation: root.shellState.colorPicker.saturation,
            value: root.shellState.colorPicker.value,
            hexInput: root.shellState.colorPicker.hexInput,
            recent: root.shellState.colorPicker.recentColors,
            custom: root.shellState.colorPicker.customColors
        })
    }

    // This Qt's loader cannot load components bound to their file, so the loaded components
    // below reach the file's items unbound, which its linter takes for unqualified reaches.
    // qmllint disable
    Loader {
        x: root.shellState.selLinkAt.x
        y: root.shellState.selLinkAt.y
        active: root.shellState.selLinkOpen && root.shellState.selLinkEditor.input !== undefined
        sourceComponent: LinkEditorRow {
            objectName: "selectionLinkEditor"
            editor: root.shellState.selLinkEditor
        }
    }

    // The task card's own panels, from the project's dictionaries and the board's members. Each
    // is made the first time it opens and kept: opening it again only shows it.
    Panel {
        id: taskCardPanel

        readonly property string key: root.shellState.selSubpopup
        // The room left below the panel's top, inside its padding and 8 from the board's edge.
        readonly property real room: root.height - y - 20 - 8

        objectName: "taskCardSubpopup"
        visible: key === "tc-status" || key === "tc-tags" || key === "tc-assignee" || key === "tc-date"
        x: root.shellState.selSubpopupAt.x
        y: root.shellState.selSubpopupAt.y
        width: bodies.implicitWidth + 20
        height: bodies.implicitHeight + 20

        Column {
            id: bodies

            x: 10
            y: 10

            KeptBody {
                key: "tc-status"
                openKey: taskCardPanel.key
                sourceComponent: TcStatusPopup { panel: root.shellState.taskCards; maxHeight: taskCardPanel.room }
            }
            KeptBody {
                key: "tc-tags"
                openKey: taskCardPanel.key
                sourceComponent: TcTagsPopup { panel: root.shellState.taskCards; maxHeight: taskCardPanel.room }
            }
            KeptBody {
                key: "tc-assignee"
                openKey: taskCardPanel.key
                sourceComponent: TcAssigneePopup { panel: root.shellState.taskCards }
            }
            KeptBody {
                key: "tc-date"
                openKey: taskCardPanel.key
                sourceComponent: TcDatePopup { panel: root.shellState.taskCards }
            }
        }
    }
    // qmllint enable
}
