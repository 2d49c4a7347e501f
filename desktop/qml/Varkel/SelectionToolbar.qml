import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The selection toolbar over the board: a panel of the controls that fit the selection, placed
// above or below it as the shell computed. Laid over the board area, which it leaves free to
// the pointer outside the panel. Each panel is kept whole on the board and clear of its
// controls, its popups clear of the bar as well; a popup moves with the bar.
Item {
    id: root

    required property var shellState
    // The bar as the shell placed it: its controls, and its popups' places.
    readonly property var toolbar: shellState.selectionToolbar
    // The board's controls, as rectangles.
    property var keepClear: []
    readonly property var board: Qt.size(width, height)
    // The bar's move from the shell's place, which its popups follow.
    readonly property var barShift: Qt.point(bar.x - toolbar.at.x, bar.y - toolbar.at.y)
    readonly property var keepClearOfBar: bar.visible ? keepClear.concat([Qt.rect(bar.x, bar.y, bar.width, bar.height)])
                                                      : keepClear

    // Where a popup of the bar shows: the shell's place moved with the bar, then kept clear.
    function popupAt(shellAt, item) {
        return Kit.keepClear(Qt.rect(shellAt.x + barShift.x, shellAt.y + barShift.y, item.width, item.height), board,
                             keepClearOfBar)
    }

    Panel {
        id: bar

        readonly property var at: Kit.keepClear(Qt.rect(root.toolbar.at.x, root.toolbar.at.y, width, height),
                                                root.board, root.keepClear)

        objectName: "selectionToolbar"
        visible: root.toolbar.visible
        x: at.x
        y: at.y
        width: row.implicitWidth + 12
        height: row.implicitHeight + 8

        Row {
            id: row

            x: 6
            y: 4
            spacing: 6

            Repeater {
                model: root.toolbar.controls

                delegate: SelectionToolbarItem {}
            }
        }
    }

    // The open sub-popup under its button, and the link editor row, as the shell placed them
    // unless that leaves the board or hides a control.
    SubpopupPanel {
        id: subpopup

        readonly property var at: root.popupAt(root.toolbar.subpopupAt, subpopup)

        objectName: "selectionSubpopup"
        x: at.x
        y: at.y
        body: root.toolbar.subpopup !== "" && root.toolbar.subpopupBody ? root.toolbar.subpopupBody
                                                                                   : undefined
        colors: ({
            pickerOpen: root.shellState.boardScreen.colorPicker.open,
            hue: root.shellState.boardScreen.colorPicker.hue,
            saturation: root.shellState.boardScreen.colorPicker.saturation,
            value: root.shellState.boardScreen.colorPicker.value,
            hexInput: root.shellState.boardScreen.colorPicker.hexInput,
            recent: root.shellState.boardScreen.colorPicker.recentColors,
            custom: root.shellState.boardScreen.colorPicker.customColors
        })
    }

    // This Qt's loader cannot load components bound to their file, so the loaded components
    // below reach the file's items unbound, which its linter takes for unqualified reaches.
    // qmllint disable
    Loader {
        id: linkRow

        readonly property var at: root.popupAt(root.toolbar.linkAt, linkRow)

        x: at.x
        y: at.y
        active: root.toolbar.linkOpen && root.toolbar.linkEditor.input !== undefined
        sourceComponent: LinkEditorRow {
            objectName: "selectionLinkEditor"
            editor: root.toolbar.linkEditor
        }
    }

    // The task card's own panels, from the project's dictionaries and the board's members. Each
    // is made the first time it opens and kept: opening it again only shows it.
    Panel {
        id: taskCardPanel

        readonly property string key: root.toolbar.subpopup
        // The room left below the shell's place for the panel, inside its padding and 8 from the
        // board's edge: the lists fit there, so the panel moves only to keep clear.
        readonly property real room: root.height - root.toolbar.subpopupAt.y - root.barShift.y - 20 - 8
        readonly property var at: root.popupAt(root.toolbar.subpopupAt, taskCardPanel)

        objectName: "taskCardSubpopup"
        visible: key === "tc-status" || key === "tc-tags" || key === "tc-assignee" || key === "tc-date"
        x: at.x
        y: at.y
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
