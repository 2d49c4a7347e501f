pragma ComponentBehavior: Bound

import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The tools down the board's left edge, centred on it: one button each, lit for the current tool
// (or one of its group's), its tip to the right; dividers after "select" and "media".
Item {
    id: bar

    property string currentTool: ""
    readonly property var tools: Kit.boardTools()
    readonly property var frame: Qt.rect(panel.x, panel.y, panel.width, panel.height)

    Panel {
        id: panel

        objectName: "toolBar"
        x: 12
        y: Math.round((bar.height - height) / 2)
        width: column.width + 12
        height: column.height + 12

        Column {
            id: column

            x: 6
            y: 6
            spacing: 2

            Repeater {
                model: bar.tools.toolBar

                Column {
                    id: entry

                    required property var modelData
                    readonly property bool active: Kit.toolBarActive(modelData.id, bar.currentTool)

                    spacing: 2

                    WithTip {
                        tip: entry.modelData.tip
                        position: "right"

                        KitButton {
                            objectName: "tool " + entry.modelData.id
                            width: 38
                            height: 38
                            padding: 8
                            tag: "ToolButton"
                            payload: entry.modelData.id
                            look: Style.selectable(entry.active, lit, 8)
                            contentItem: TintedIcon {
                                name: "tool-" + entry.modelData.id
                                iconWidth: 22
                                iconHeight: 22
                                color: entry.active ? Style.accent : Style.normal
                            }
                        }
                    }
                    PaletteDivider {
                        visible: entry.modelData.divider
                        x: 8
                    }
                }
            }
        }
    }
}
