pragma ComponentBehavior: Bound

import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The open tool's popup, 72 from the screen's left edge with its middle level with its tool's
// button: the icon browser for "svg", the drawing tools (with the drawing tool's settings) for
// "draw", the card tools for "cards", else the tool's settings; nothing when there are none.
Item {
    id: layer

    required property var shellState
    readonly property string tool: shellState.openToolPopup
    readonly property bool own: tool === "svg" || tool === "draw" || tool === "cards"
    readonly property var tools: Kit.boardTools()

    visible: tool !== "" && (own || settings.item !== null)

    Panel {
        objectName: "toolPopup"
        x: 72
        y: Math.round((layer.height - height) / 2 + layer.shellState.toolPopupOffset)
        width: (layer.own ? content.width : settings.implicitWidth) + 20
        height: (layer.own ? content.height : settings.implicitHeight) + 20

        Loader {
            id: content

            x: 10
            y: 10
            active: layer.own
            sourceComponent: layer.tool === "svg" ? svgContent : layer.tool === "draw" ? drawContent : cardsContent
        }
        ToolPopup {
            id: settings

            x: 10
            y: 10
            visible: !layer.own
            tool: layer.own ? "" : layer.tool
            settings: layer.shellState.toolSettings
        }
    }

    Component {
        id: svgContent

        SvgBrowser {
            shellState: layer.shellState
        }
    }

    Component {
        id: drawContent

        Row {
            spacing: 10

            Column {
                spacing: 2

                Repeater {
                    model: layer.tools.draw

                    ToolChoiceButton {
                        required property var modelData
                        objectName: "draw " + modelData.id
                        width: 150
                        tool: modelData.id
                        label: modelData.label
                        selected: layer.shellState.currentTool === modelData.id
                        tag: "DrawToolPick"
                    }
                }
            }
            PaletteDivider {
                visible: drawSettings.item !== null
            }
            ToolPopup {
                id: drawSettings

                objectName: "drawSettings"
                // The eraser has no settings.
                tool: Kit.toolBarActive("draw", layer.shellState.currentTool) ? layer.shellState.currentTool : ""
                settings: layer.shellState.toolSettings
            }
        }
    }

    Component {
        id: cardsContent

        Column {
            spacing: 2

            Repeater {
                model: layer.tools.cards

                ToolChoiceButton {
                    required property var modelData
                    objectName: "cards " + modelData.id
                    width: 160
                    tool: modelData.id
                    label: modelData.label
                    selected: layer.shellState.currentTool === modelData.id
                    tag: "ToolButton"
                }
            }
        }
    }
}
