import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// The fifteen colours of a status or tag, in rows of five; the current one (letter case
// ignored) framed. A swatch sends `tag` with its colour.
Column {
    id: grid

    property string current: ""
    property string tag: ""
    readonly property var palette: ["#94A3B8", "#64748B", "#4C6FFF", "#3B82F6", "#0EA5E9", "#14B8A6", "#22C55E",
                                    "#84CC16", "#EAB308", "#F59E0B", "#F97316", "#EF4444", "#EC4899", "#A855F7",
                                    "#8B5CF6"]

    spacing: 4

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: 3
        Row {
            id: swatchRow
            required property int index
            spacing: 4
            Repeater {
                model: grid.palette.slice(swatchRow.index * 5, swatchRow.index * 5 + 5)
                AbstractButton {
                    id: swatch
                    required property string modelData
                    readonly property bool current: swatch.modelData.toLowerCase() === grid.current.toLowerCase()
                    objectName: "swatch " + swatch.modelData
                    width: 20
                    height: 20
                    background: Rectangle {
                        radius: 5
                        color: swatch.modelData
                        border.color: "#1A1C20"
                        border.width: swatch.current ? 2 : 0
                    }
                    onClicked: Shell.send(grid.tag, swatch.modelData)
                }
            }
        }
    }
    // qmllint enable
}
