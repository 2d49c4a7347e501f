import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The open sub-popup of the selection toolbar: the body of its key in a panel (padding 10, or
// 6 for the font and layout lists), nothing at all without a body. `body` is what
// Kit.subpopupBody gives; `colors` the picker and the user's colours for the colour sections.
Panel {
    id: panel

    property var body: undefined
    property var colors: ({})
    readonly property int padding: body ? body.padding : 0

    visible: !!body
    implicitWidth: loader.item ? loader.implicitWidth + 2 * padding : 0
    implicitHeight: loader.item ? loader.implicitHeight + 2 * padding : 0
    width: implicitWidth
    height: implicitHeight

    Loader {
        id: loader
        x: panel.padding
        y: panel.padding
        sourceComponent: panel.body ? ({"text-deco": deco, "text-halign": halign, "text-valign": valign,
                                         "text-rotation": rotation, "text-lh": lineHeight, font: fonts, stroke: stroke,
                                         "line-arrow": arrows, "line-style": lineStyle, "mm-shape": nodeShape,
                                         "mm-color": branchColor, align: align, "layout-sort": sort,
                                         "layout-dir": direction})[panel.body.key] ?? colour
                                    : null
    }

    // The bodies reach the panel's own properties: this Qt's loader cannot load components bound
    // to their file, and its linter takes those reaches for unqualified ones.
    // qmllint disable
    Component { id: deco; TextDecoPopup { body: panel.body } }
    Component { id: halign; TextAlignPopup { body: panel.body } }
    Component { id: valign; TextValignPopup { body: panel.body } }
    Component { id: rotation; TextRotationPopup { body: panel.body } }
    Component { id: lineHeight; LineHeightPopup { body: panel.body } }
    Component { id: fonts; FontPopup { body: panel.body } }
    Component { id: stroke; StrokePopup { body: panel.body; colors: panel.colors } }
    Component { id: arrows; LineArrowPopup { body: panel.body } }
    Component { id: lineStyle; LineStylePopup { body: panel.body } }
    Component { id: nodeShape; MindmapShapePopup { body: panel.body } }
    Component { id: branchColor; MindmapColorPopup { body: panel.body } }
    Component { id: align; AlignPopup { body: panel.body } }
    Component { id: sort; LayoutSortPopup { body: panel.body } }
    Component { id: direction; LayoutDirPopup { body: panel.body } }
    Component { id: colour; ColorPopup { body: panel.body; colors: panel.colors } }
    // qmllint enable
}
