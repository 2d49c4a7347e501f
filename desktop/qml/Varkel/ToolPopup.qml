import QtQuick
import QtQuick.Layouts
import Varkel // the singletons made in C++: Shell, Kit

// A tool's settings as its popup shows them: chosen by the tool's id, nothing at all for any
// other id (then no frame is drawn around it). Every control sends one message; the values
// shown are the state's tool settings.
Loader {
    id: popup

    property string tool: ""
    property var settings: ({})
    readonly property var choices: Kit.toolChoices()

    sourceComponent: ({select: selectContent, pen: penContent, highlighter: highlighterContent,
                       freedraw: freedrawContent, shape: shapeContent, line: lineContent,
                       sticker: stickerContent, frame: frameContent, table: tableContent,
                       animation: animationContent, media: mediaContent})[tool] ?? null

    // The contents reach the popup's own properties: this Qt's loader cannot load components
    // bound to their file, and its linter takes those reaches for unqualified ones.
    // qmllint disable
    Component {
        id: selectContent
        Row {
            spacing: 4
            Repeater {
                model: popup.choices.selectModes
                PickButton {
                    required property string modelData
                    width: 36
                    height: 36
                    objectName: "mode " + modelData
                    padding: 8
                    selected: popup.settings.selectMode === modelData
                    iconName: "select-" + modelData
                    tag: "SetSelectMode"
                    payload: modelData
                }
            }
            PickButton {
                objectName: "laser"
                width: 36
                height: 36
                padding: 8
                iconName: "laser"
                tag: "ToolButton"
                payload: "laser"
            }
        }
    }
    Component {
        id: penContent
        Column {
            spacing: 10
            SliderRow { label: "Толщина"; value: popup.settings.penThickness; from: 1; to: 20; tag: "SetPenThickness" }
            ColorGrid { colors: popup.choices.ink; selected: popup.settings.penColor; tag: "SetColor" }
        }
    }
    Component {
        id: highlighterContent
        Column {
            spacing: 10
            SliderRow { label: "Толщина"; value: popup.settings.hlThickness; from: 5; to: 50; tag: "SetHlThickness" }
            SliderRow { label: "Прозрачность"; value: popup.settings.hlOpacity; from: 10; to: 80; tag: "SetHlOpacity" }
            ColorGrid { colors: popup.choices.highlighter; selected: popup.settings.hlColor; tag: "SetColor" }
        }
    }
    Component {
        id: freedrawContent
        Column {
            spacing: 10
            SliderRow { label: "Размер"; value: popup.settings.fdSize; from: 1; to: 40; tag: "SetFdSize" }
            SliderRow { label: "Нажим"; value: popup.settings.fdThinning; from: 0; to: 100; tag: "SetFdThinning" }
            SliderRow { label: "Сглаживание"; value: popup.settings.fdSmoothing; from: 0; to: 100; tag: "SetFdSmoothing" }
            ColorGrid { colors: popup.choices.ink; selected: popup.settings.fdColor; tag: "SetColor" }
        }
    }
    Component {
        id: shapeContent
        Grid {
            columns: 5
            spacing: 4
            Repeater {
                model: popup.choices.shapes
                PickButton {
                    required property string modelData
                    objectName: "shape " + modelData
                    width: 36
                    height: 36
                    topPadding: 5
                    bottomPadding: 5
                    leftPadding: 10
                    rightPadding: 10
                    selected: popup.settings.shapeKind === modelData
                    iconName: "shape-" + modelData
                    tag: "SetShapeType"
                    payload: modelData
                }
            }
        }
    }
    Component {
        id: lineContent
        Row {
            spacing: 4
            Repeater {
                model: popup.choices.lines
                PickButton {
                    required property var modelData
                    objectName: "line " + modelData.glyph
                    width: 36
                    height: 36
                    labelSize: 18
                    selected: popup.settings.lineKind === modelData.kind && popup.settings.lineArrow === modelData.arrow
                    label: modelData.glyph
                    tag: "SetLineType"
                    payload: ({kind: modelData.kind, arrow: modelData.arrow})
                }
            }
        }
    }
    Component {
        id: stickerContent
        Column {
            spacing: 10
            ColorGrid { colors: popup.choices.sticker; selected: popup.settings.stickerColor; perRow: 7; tag: "SetSticker" }
            KitButton {
                id: stack
                objectName: "stack"
                width: parent.width
                topPadding: 10
                bottomPadding: 10
                leftPadding: 12
                rightPadding: 12
                tag: "ToggleStickerStack"
                look: popup.settings.stickerStack ? Style.look(Style.selected, Style.accent, "transparent", 0, 10)
                                                  : Style.look(stack.lit ? "#ECECEC" : "#F3F3F3", Style.normal, "transparent", 0, 10)
                contentItem: Row {
                    spacing: 8
                    KitText { text: "⧉"; font.pixelSize: 18; color: stack.look.foreground }
                    KitText { text: "Stack"; font.pixelSize: 14; color: stack.look.foreground }
                }
            }
        }
    }
    Component {
        id: frameContent
        Grid {
            columns: 3
            spacing: 6
            Repeater {
                model: popup.choices.frames
                KitButton {
                    id: preset
                    required property var modelData
                    readonly property bool chosen: popup.settings.framePreset === modelData.id
                    objectName: "frame " + modelData.id
                    width: 64
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 4
                    rightPadding: 4
                    look: Style.pick(chosen, lit)
                    tag: "PlaceFrame"
                    payload: modelData.id
                    contentItem: Column {
                        spacing: 4
                        Item {
                            width: parent.width
                            height: 30
                            Rectangle {
                                objectName: "preview"
                                anchors.centerIn: parent
                                width: preset.modelData.width
                                height: preset.modelData.height
                                color: "transparent"
                                radius: 2
                                border.width: 1.8
                                border.color: preset.chosen ? Style.accent : Style.normal
                            }
                        }
                        KitText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: preset.modelData.label
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
    }
    Component {
        id: tableContent
        Column {
            spacing: 6
            Column {
                spacing: 3
                Repeater {
                    model: 8
                    Row {
                        id: tableRow
                        required property int index
                        spacing: 3
                        Repeater {
                            model: 8
                            Rectangle {
                                id: cell
                                required property int index
                                readonly property int row: tableRow.index + 1
                                readonly property int col: index + 1
                                readonly property bool lit: row <= popup.settings.tableRows && col <= popup.settings.tableCols
                                objectName: "cell " + row + " " + col
                                width: 16
                                height: 16
                                radius: 3
                                color: lit ? Style.selected : "#F0F0F0"
                                border.width: 1
                                border.color: lit ? Style.accent : Style.pickBorder
                                // Sent once per entered cell, never per pointer move.
                                HoverHandler {
                                    onHoveredChanged: {
                                        if (hovered)
                                            Shell.send("TableGridHover", {rows: cell.row, cols: cell.col})
                                    }
                                }
                                TapHandler {
                                    onTapped: Shell.send("PlaceTable", {rows: cell.row, cols: cell.col})
                                }
                            }
                        }
                    }
                }
            }
            KitText {
                objectName: "tableSize"
                text: popup.settings.tableRows + " × " + popup.settings.tableCols
                font.pixelSize: 12
            }
        }
    }
    Component {
        id: animationContent
        Column {
            spacing: 2
            Repeater {
                model: popup.choices.animations
                KitButton {
                    id: animation
                    required property var modelData
                    width: 190
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 8
                    rightPadding: 8
                    look: Style.pick(false, lit)
                    tag: "PlaceAnimation"
                    payload: modelData.file
                    contentItem: Row {
                        spacing: 8
                        KitText { text: animation.modelData.emoji; font.pixelSize: 16 }
                        KitText { text: animation.modelData.name; font.pixelSize: 13 }
                    }
                }
            }
        }
    }
    Component {
        id: mediaContent
        Column {
            spacing: 2
            Repeater {
                model: popup.choices.media
                KitButton {
                    id: media
                    required property var modelData
                    width: 170
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 8
                    rightPadding: 8
                    look: Style.pick(false, lit)
                    tag: modelData.kind === "" ? "IframeEmbedOpen" : "PickMedia"
                    payload: modelData.kind === "" ? undefined : modelData.kind
                    contentItem: Row {
                        spacing: 10
                        TintedIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "media-" + (media.modelData.kind === "" ? "embed" : media.modelData.kind)
                        }
                        KitText { text: media.modelData.label; font.pixelSize: 14 }
                    }
                }
            }
        }
    }
    // qmllint enable
}
