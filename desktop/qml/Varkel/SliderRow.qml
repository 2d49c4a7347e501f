import QtQuick
import QtQuick.Controls
import Varkel // the singletons made in C++: Shell, Kit

// A labelled whole-number slider: "{label}: {value}" over a slider whose knob stands at the
// value clamped into the range; moving it sends the tag with the new value.
Column {
    id: row

    property string label: ""
    property int value: 0
    property int from: 0
    property int to: 100
    property string tag: ""

    spacing: 4

    KitText {
        objectName: "caption"
        text: row.label + ": " + row.value
        font.pixelSize: 12
    }
    Slider {
        objectName: "slider"
        width: 180
        height: 16
        from: row.from
        to: row.to
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: Math.max(row.from, Math.min(row.to, row.value))
        onMoved: Shell.send(row.tag, Math.round(value))
    }
}
