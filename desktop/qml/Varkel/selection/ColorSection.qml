import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The colour section of a sub-popup: the caller's palette in rows of nine, the user's recent and
// custom colours with the add button, and, while it is open, the custom colour picker. `colors`
// holds the picker and the user's colours: {recent, custom, pickerOpen, hue, saturation, value,
// hexInput}.
Column {
    id: section

    property var palette: []
    property string current: ""
    property string tag: ""
    property var colors: ({})
    readonly property var swatches: Kit.colorSection(palette, current, colors.recent ?? [], colors.custom ?? [])
    readonly property bool pickerOpen: colors.pickerOpen ?? false

    spacing: 8

    // Swatches are delegates inside delegates, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Column {
        spacing: 6
        Repeater {
            model: section.swatches.paletteRows
            Row {
                id: paletteRow
                required property var modelData
                spacing: 6
                Repeater {
                    model: paletteRow.modelData
                    KitButton {
                        id: swatch
                        required property var modelData
                        readonly property bool none: modelData.color === "none"
                        objectName: "swatch " + modelData.color
                        width: 22
                        height: 22
                        padding: 0
                        tag: section.tag
                        payload: modelData.color
                        look: Style.look(none ? "white" : Kit.colorFromHex(modelData.color), "black",
                                         modelData.selected ? Style.accent : Style.pickBorder, modelData.selected ? 2 : 1, 4)
                        contentItem: Item {
                            TintedIcon {
                                anchors.centerIn: parent
                                visible: swatch.none
                                name: swatch.none ? "no-color" : ""
                                ownColours: true
                            }
                        }
                    }
                }
            }
        }
    }
    KitText {
        text: "Пользовательские цвета"
        font.pixelSize: 11
    }
    Row {
        spacing: 6
        Repeater {
            model: section.swatches.customRow
            CustomSwatch {
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                objectName: "custom " + modelData.color
                colour: Kit.colorFromHex(modelData.color)
                selected: modelData.selected
                tag: "SelCustomCommit"
                payload: modelData.color
            }
        }
        PlusButton {
            objectName: "addColor"
            anchors.verticalCenter: parent.verticalCenter
            tag: "SelCustomToggle"
            contentItem: TintedIcon {
                name: "plus"
                iconWidth: 14
                iconHeight: 14
                color: section.pickerOpen ? Style.accent : Style.normal
            }
        }
    }
    // qmllint enable
    Column {
        objectName: "picker"
        visible: section.pickerOpen
        spacing: 8
        SvSquare {
            objectName: "square"
            width: 190
            height: 140
            shell: Shell
            hue: section.colors.hue ?? 0
            saturation: section.colors.saturation ?? 0
            value: section.colors.value ?? 0
        }
        HueBar {
            objectName: "hueBar"
            width: 190
            height: 14
            shell: Shell
            hue: section.colors.hue ?? 0
        }
        Row {
            spacing: 6
            Rectangle {
                objectName: "preview"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                radius: 6
                color: Kit.colorFromHex(Kit.hsvToHex(section.colors.hue ?? 0, section.colors.saturation ?? 0,
                                                     section.colors.value ?? 0))
                border.color: Style.swatchBorder
                border.width: 1
            }
            SmallInput {
                objectName: "hexInput"
                anchors.verticalCenter: parent.verticalCenter
                width: 110
                padding: 5
                placeholderText: "#RRGGBB"
                text: section.colors.hexInput ?? ""
                tag: "SelCustomInput"
                submitTag: "SelCustomCommit"
                submitWithText: true
            }
            KitButton {
                objectName: "applyColor"
                anchors.verticalCenter: parent.verticalCenter
                padding: 6
                tag: "SelCustomCommit"
                payload: section.colors.hexInput ?? ""
                look: Style.look(lit ? Style.primaryHovered : Style.primary, "white", "transparent", 0, 10)
                contentItem: TintedIcon {
                    name: "plus"
                    iconWidth: 14
                    iconHeight: 14
                }
            }
        }
    }
}
