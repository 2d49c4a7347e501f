import QtQuick
import QtTest
import Varkel

// The pen's popup in a real window: a click on the red swatch sends its colour, and once the
// settings hold it, that swatch is ringed in the accent. The settings stand in for the state the
// message changes.
Item {
    id: top
    width: 400
    height: 300

    ToolPopup {
        id: popup
        x: 20
        y: 20
        tool: "pen"
        settings: ({penColor: "#1f1f1f", penThickness: 3})
    }

    TestCase {
        name: "PenPopup"
        when: windowShown

        function colourAt(image, item, dx, dy) {
            const point = item.mapToItem(top, dx, dy)
            const c = image.pixel(Math.round(point.x), Math.round(point.y))
            return Qt.rgba(c.r, c.g, c.b, 1).toString()
        }

        function test_the_red_swatch_sends_its_colour_and_shows_it_chosen() {
            recorder.clear()
            const red = findChild(popup.item, "swatch #e03131")
            mouseClick(red)
            compare(recorder.messages, ["SetColor #e03131"])
            popup.settings = {penColor: "#e03131", penThickness: 3}
            waitForRendering(top)
            const image = grabImage(top)
            compare(colourAt(image, red, 0.5, 11), "#1f4fd6")
            compare(colourAt(image, red, 11, 11), "#e03131")
            compare(colourAt(image, findChild(popup.item, "swatch #1f1f1f"), 0, 11), "#dddddd")
        }
    }
}
