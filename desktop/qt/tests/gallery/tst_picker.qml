import QtQuick
import QtTest
import Varkel

// The picker's square and hue bar drawn by the hardware renderer (the offscreen one draws no
// vertex colours): each cell and strip in its colour, the markers over them.
Item {
    id: top
    width: 400
    height: 300

    SvSquare {
        id: square
        x: 10
        y: 10
        width: 190
        height: 140
        hue: 200
        saturation: 0
        value: 0
    }
    HueBar {
        id: bar
        x: 10
        y: 170
        width: 190
        height: 14
        hue: 0
    }

    TestCase {
        name: "ColorPicker"
        when: windowShown

        function near(image, x, y, hex) {
            const c = image.pixel(x, y)
            const want = Qt.color(hex)
            return Math.abs(c.r - want.r) * 255 <= 1.01 && Math.abs(c.g - want.g) * 255 <= 1.01
                    && Math.abs(c.b - want.b) * 255 <= 1.01
        }

        function test_cells_and_strips_in_their_colours() {
            waitForRendering(top)
            const image = grabImage(top)
            // The centre of cell (i, j).
            const cell = (i, j) => [10 + (i + 0.5) * 190 / 24, 10 + (j + 0.5) * 140 / 24]
            verify(near(image, ...cell(23, 0), Kit.hsvToHex(200, 1, 1)), "cell (23, 0)")
            verify(near(image, ...cell(0, 0), Kit.hsvToHex(200, 0, 1)), "cell (0, 0)")
            verify(near(image, ...cell(12, 12), Kit.hsvToHex(200, 12 / 23, 1 - 12 / 23)), "cell (12, 12)")
            // The bar: strip 47 of 72 is hue 47/71 of a turn; the right side of the marker's white frame round its left end.
            verify(near(image, 10 + 47.5 * 190 / 72, 177, Kit.hsvToHex(47 / 71 * 360, 1, 1)), "strip 47")
            verify(near(image, 10 + 2, 177, "#FFFFFF"), "hue marker")
            // The square's marker: white ring of radius 6 around (0, 140).
            verify(near(image, 10 + 6, 150, "#FFFFFF"), "value marker")
        }
    }
}
