import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A voting panel's button: violet (primary) or light grey, a little lighter while hovered or
// pressed.
KitButton {
    id: control

    property string label: ""
    property bool primary: false

    topPadding: 10
    bottomPadding: 10
    leftPadding: 18
    rightPadding: 18
    look: Style.look(Qt.alpha(primary ? "#7C3AED" : "#F1F5F9", lit ? 0.85 : 1), primary ? "#FFFFFF" : "#1E293B",
                     "transparent", 0, 12)

    contentItem: KitText {
        text: control.label
        color: control.look.foreground
        font.pixelSize: 15
        horizontalAlignment: Text.AlignHCenter
    }
}
