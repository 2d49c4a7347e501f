import QtQuick
import Varkel // the singletons made in C++: Shell, Kit

// A person's round picture, or without one the first character of their name, upper-cased
// in full, on the accent colour.
Item {
    id: avatar

    property string source: ""
    property string name: ""
    property int size: 28
    // The first character, not the first UTF-16 unit: an emoji stays whole.
    readonly property string initial: name === "" ? "" : Kit.upper(String.fromCodePoint(name.codePointAt(0)))

    // Implicit, so that a button holding it as its content takes its size.
    implicitWidth: size
    implicitHeight: size

    Image {
        objectName: "picture"
        anchors.fill: parent
        visible: avatar.source !== ""
        source: avatar.source
        smooth: true
        cache: false
    }

    Rectangle {
        objectName: "letterCircle"
        anchors.fill: parent
        visible: avatar.source === ""
        radius: avatar.size / 2
        color: Style.accent

        KitText {
            objectName: "letter"
            anchors.centerIn: parent
            text: avatar.initial
            color: "white"
            font.pixelSize: Math.max(1, Math.round(0.46 * avatar.size))
        }
    }
}
