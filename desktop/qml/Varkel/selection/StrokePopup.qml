import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// "Обводка": the stroke styles, the width and opacity sliders and the stroke colours.
Column {
    id: popup

    property var body: ({})
    property var colors: ({})

    spacing: 8

    BodyTitle {
        text: popup.body.title ?? ""
    }
    IconToggleRow {
        row: popup.body.rows[0]
        iconOf: value => "stroke-" + value
        iconWidth: 28
        iconHeight: 10
        horizontalPadding: 8
    }
    BodySliders {
        model: popup.body.sliders
    }
    ColorSection {
        palette: popup.body.colors.palette
        current: popup.body.colors.current
        tag: popup.body.colors.tag
        colors: popup.colors
    }
}
