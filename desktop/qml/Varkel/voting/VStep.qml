import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A round stepper button of the setup dialog.
KitButton {
    id: control

    property string label: ""

    width: 28
    height: 28
    padding: 0
    look: Style.look("#EDE9FE", "#7C3AED", "transparent", 0, 14)

    contentItem: KitText {
        text: control.label
        color: "#7C3AED"
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
    }
}
