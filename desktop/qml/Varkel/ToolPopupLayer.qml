import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The open tool's popup, 72 from the screen's left edge with its middle level with its tool's
// button: the icon browser for "svg", the drawing tools (with the drawing tool's settings) for
// "draw", the card tools for "cards", else the tool's settings; nothing when there are none.
Item {
    id: popups

    required property var shellState
    readonly property string tool: shellState.boardScreen.openToolPopup
    readonly property bool own: tool === "svg" || tool === "draw" || tool === "cards"
    readonly property var tools: Kit.boardTools()

    visible: tool !== "" && (own || settings.item !== null)

    Panel {
        objectName: "toolPopup"
        x: 72
        y: (popups.height - height) / 2 + popups.shellState.boardScreen.toolPopupOffset
        width: (popups.own ? content.width : settings.implicitWidth) + 20
        height: (popups.own ? content.height : settings.implicitHeight) + 20

        Loader {
            id: content

            x: 10
            y: 10
            active: popups.own
            sourceComponent: popups.tool === "svg" ? svgContent : popups.tool === "draw" ? drawContent : cardsContent
        }
        ToolPopup {
            id: settings

            x: 10
            y: 10
            visible: !popups.own
            tool: popups.own ? "" : popups.tool
            settings: popups.shellState.boardScreen.toolSettings
        }
    }

    // This Qt's loader cannot load components bound to their file, and its linter takes the
    // components' reaches for the layer for unqualified ones.
    // qmllint disable unqualified
    Component {
        id: svgContent

        SvgBrowser {
            shellState: popups.shellState
        }
    }

    Component {
        id: drawContent

        Row {
            spacing: 10

            Column {
                spacing: 2

                Repeater {
                    model: popups.tools.draw

                    ToolChoiceButton {
                        required property var modelData
                        objectName: "draw " + modelData.id
                        width: 150
                        tool: modelData.id
                        label: modelData.label
                        selected: popups.shellState.boardScreen.currentTool === modelData.id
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
                tool: Kit.toolBarActive("draw", popups.shellState.boardScreen.currentTool)
                      ? popups.shellState.boardScreen.currentTool : ""
                settings: popups.shellState.boardScreen.toolSettings
            }
        }
    }

    Component {
        id: cardsContent

        Column {
            spacing: 2

            Repeater {
                model: popups.tools.cards

                ToolChoiceButton {
                    required property var modelData
                    objectName: "cards " + modelData.id
                    width: 160
                    tool: modelData.id
                    label: modelData.label
                    selected: popups.shellState.boardScreen.currentTool === modelData.id
                    tag: "ToolButton"
                }
            }
        }
    }
    // qmllint enable unqualified
}
