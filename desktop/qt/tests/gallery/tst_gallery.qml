import QtQuick
import QtTest

// The kit gallery in a real window under an X server, checked by colour and kept as
// kit-gallery.png in the working folder.
Item {
    id: top
    width: 1280
    height: 720

    KitGallery {
        id: gallery
    }

    TestCase {
        name: "KitGallery"
        when: windowShown

        // The colour at the centre of a named item's point, as "#rrggbb".
        function colourAt(image, name, dx, dy) {
            const item = findChild(gallery, name)
            const point = item.mapToItem(gallery, dx, dy)
            const c = image.pixel(Math.round(point.x), Math.round(point.y))
            return Qt.rgba(c.r, c.g, c.b, 1).toString()
        }

        function test_every_control_shows_in_its_colours() {
            const tipped = findChild(gallery, "tipped")
            mouseMove(tipped, tipped.width / 2, tipped.height / 2)
            tryVerify(() => findChild(tipped, "tip").opened, 60000)
            waitForRendering(gallery)
            const image = grabImage(gallery)
            image.save("kit-gallery.png")
            const icon = findChild(gallery, "activeIcon")
            compare(colourAt(image, "activeIcon", icon.width / 2, icon.height / 2), "#1f4fd6")
            compare(colourAt(image, "activeIcon", 3, icon.height / 2), "#e7f0ff")
            compare(colourAt(image, "toolbar", findChild(gallery, "toolbar").width / 2, 0), "#e6e6e6")
            const primary = findChild(gallery, "primary")
            compare(colourAt(image, "primary", 4, primary.height / 2), "#1a1a1a")
            compare(colourAt(image, "disabled", 4, primary.height / 2), "#b5b5b5")
            compare(colourAt(image, "card", 12, 12), "#ffffff")
            compare(colourAt(image, "logo", 10, 17), "#1f4fd6")
            // The tip's #1F1F24 at 0.96 over the page, below the hovered button.
            compare(colourAt(image, "tipped", tipped.width / 2, tipped.height + 6 + 5 + 2), "#27272c")
        }
    }
}
