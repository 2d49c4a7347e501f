import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A body's sliders ({label, value, min, max, tag}), one labelled slider each.
Column {
    id: sliders

    property var model: []

    spacing: 8

    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: sliders.model
        SliderRow {
            required property var modelData
            objectName: "slider " + modelData.tag
            label: modelData.label
            value: modelData.value
            from: modelData.min
            to: modelData.max
            tag: modelData.tag
        }
    }
    // qmllint enable
}
