import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A palette: rows of `perRow` 22 × 22 swatches; the one whose text equals `selected` exactly
// has the accent border. A swatch sends the tag with its colour text.
Column {
    id: colorGrid

    property var colors: []
    property string selected: ""
    property int perRow: 6
    property string tag: ""

    spacing: 6

    // The swatches reach the grid's properties from a delegate inside a delegate, which this Qt's
    // linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: Math.ceil(colorGrid.colors.length / colorGrid.perRow)
        Row {
            id: swatches
            required property int index
            spacing: 6
            Repeater {
                model: colorGrid.colors.slice(swatches.index * colorGrid.perRow, (swatches.index + 1) * colorGrid.perRow)
                KitButton {
                    id: swatch
                    required property string modelData
                    readonly property bool chosen: modelData === colorGrid.selected
                    objectName: "swatch " + modelData
                    width: 22
                    height: 22
                    tag: colorGrid.tag
                    payload: swatch.modelData
                    look: Style.look(swatch.modelData, "black", swatch.chosen ? Style.accent : Style.pickBorder,
                                     swatch.chosen ? 2 : 1, 4)
                }
            }
        }
    }
    // qmllint enable
}
