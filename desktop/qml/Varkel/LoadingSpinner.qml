import QtQuick

// The loading spinner, 18 × 18, its frame asked for anew while it is shown; without the
// program's spinner, the word in its place.
Item {
    id: spinner

    property int frame

    implicitWidth: picture.status === Image.Ready ? 18 : word.implicitWidth
    implicitHeight: picture.status === Image.Ready ? 18 : word.implicitHeight

    Image {
        id: picture

        objectName: "picture"
        width: 18
        height: 18
        cache: false
        source: "image://spinner/now?" + spinner.frame
    }
    KitText {
        id: word

        objectName: "word"
        visible: picture.status !== Image.Ready
        topPadding: 5
        bottomPadding: 5
        leftPadding: 4
        rightPadding: 4
        text: "загрузка…"
        color: Style.secondary
        font.pixelSize: 11
        lineHeight: 1
    }
    // Asks for the frame of the moment at each animation step while shown.
    NumberAnimation on frame {
        from: 0
        to: 1000000
        duration: 20 * 1000000
        loops: Animation.Infinite
        running: spinner.visible
    }
}
