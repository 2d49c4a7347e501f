import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// "Форма узла": the node shapes, the current one lit.
Column {
    id: popup

    property var body: ({rows: [{toggles: []}]})

    spacing: 4

    BodyTitle {
        text: popup.body.title ?? ""
    }
    // Delegates reach the component's own properties, which this Qt's linter takes for unqualified reaches.
    // qmllint disable
    Repeater {
        model: popup.body.rows[0].toggles
        KitButton {
            id: option
            required property var modelData
            objectName: "toggle " + modelData.value
            width: 160
            topPadding: 6
            bottomPadding: 6
            leftPadding: 8
            rightPadding: 8
            tag: popup.body.rows[0].tag
            payload: modelData.value
            look: Style.look(modelData.active ? "#E8E4FF" : lit ? "#F2F2F4" : "#FFFFFF", "#1A1C20", "transparent", 0, 6)
            contentItem: KitText {
                text: option.modelData.label
                color: option.look.foreground
                font.pixelSize: 13
            }
        }
    }
    // qmllint enable
}
