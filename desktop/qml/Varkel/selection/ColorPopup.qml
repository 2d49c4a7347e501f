import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// The bodies made of a colour section, with their title and sliders when they have them: text
// colour, background and fill, frame title colour and fill, fill, task-card colour, line colour
// and the pen, highlighter and brush.
Column {
    id: popup

    property var body: ({})
    property var colors: ({})

    spacing: 8

    BodyTitle {
        text: popup.body.title ?? ""
    }
    BodySliders {
        visible: (popup.body.sliders ?? []).length > 0
        model: popup.body.sliders ?? []
    }
    ColorSection {
        palette: popup.body.colors ? popup.body.colors.palette : []
        current: popup.body.colors ? popup.body.colors.current : ""
        tag: popup.body.colors ? popup.body.colors.tag : ""
        colors: popup.colors
    }
}
