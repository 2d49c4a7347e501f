import QtQuick
import QtTest
import Varkel

// The settings menu drawn from its record: its rows' messages, the sub-menus beside it level
// with their rows, and the current background's accent border.
Item {
    id: testRoot
    width: 1000
    height: 700

    property var settings: ({})

    Component {
        id: menuComponent
        SettingsMenu {
            view: testRoot.settings
        }
    }

    TestCase {
        name: "SettingsMenu"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function show(flyout) {
            testRoot.settings = {x: 297, flyout: flyout, gridType: "dots", stickerAuthors: true, privacy: false,
                                 colours: [{label: "White", r: 255, g: 255, b: 255, current: false},
                                           {label: "Light Gray", r: 245, g: 245, b: 245, current: true}]}
            const made = createTemporaryObject(menuComponent, testRoot)
            waitForRendering(made)
            return made
        }

        function test_the_rows_send_their_messages() {
            const made = show("")
            compare(findChild(made, "settingsPanel").width, 238)
            verify(findChild(made, "stickerAuthors").checked)
            verify(!findChild(made, "privacy").checked)
            for (const name of ["stickerAuthors", "privacy", "ExportPng", "ExportJpeg", "ExportSvg", "ExportPdf"])
                mouseClick(findChild(made, name))
            compare(recorder.messages.filter(line => !line.startsWith("MenuFlyout")),
                    ["StickerAuthorsToggle", "PrivacyModeToggle", "ExportPng", "ExportJpeg", "ExportSvg", "ExportPdf"])
            recorder.clear()
            mouseMove(findChild(made, "gridFlyout"), 10, 5)
            compare(recorder.messages, ["MenuFlyout grid"])
        }

        function test_the_grid_sub_menu_marks_the_grid_type() {
            const made = show("grid")
            const grid = findChild(made, "gridMenu")
            compare(grid.width, 150)
            compare(grid.mapToItem(made, 0, 0).y, 0)
            verify(findChild(made, "grid dots").selected)
            verify(!findChild(made, "grid lines").selected)
            mouseClick(findChild(made, "grid none"))
            compare(recorder.messages, ["GridTypeSet none"])
        }

        function test_the_background_sub_menu_borders_the_current_colour() {
            const made = show("bg")
            const bg = findChild(made, "bgMenu")
            compare(bg.width, 196)
            compare(bg.mapToItem(made, 0, 0).y, 38)
            const grey = findChild(findChild(made, "bg Light Gray"), "swatch")
            const white = findChild(findChild(made, "bg White"), "swatch")
            verify(Qt.colorEqual(grey.border.color, "#1F4FD6"))
            compare(grey.border.width, 2)
            verify(Qt.colorEqual(white.border.color, "#CCCCCC"))
            mouseClick(findChild(made, "bg Light Gray"))
            compare(recorder.messages.filter(line => !line.startsWith("MenuFlyout")), ["BoardBgColor 245 245 245"])
        }
    }
}
