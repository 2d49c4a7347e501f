import QtQuick
import Varkel

// A chip of the countdown: a preset duration or a quick addition.
KitButton {
    id: control

    property string label: ""

    topPadding: 4
    bottomPadding: 4
    leftPadding: 10
    rightPadding: 10
    look: Style.look(lit ? "#E2E8F0" : "#EDE9FE", "#6D28D9", "transparent", 0, 999)

    contentItem: KitText {
        text: control.label
        color: "#6D28D9"
        font.pixelSize: 13
    }
}
