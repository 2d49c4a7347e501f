import QtQuick
import QtTest
import Varkel

// The objects list drawn from its record: rows that select on entering and frame on press,
// only those in sight made, and the empty list's line.
Item {
    id: testRoot
    width: 1000
    height: 700

    ListModel {
        id: rowModel
    }

    Component {
        id: listComponent
        ObjectsList {
            view: ({x: 255})
            rows: rowModel
        }
    }

    TestCase {
        name: "ObjectsList"
        when: windowShown

        function init() {
            recorder.clear()
        }

        // The rows as the panels' state's model gives them: roles label, icon and objectId.
        function show(rows) {
            rowModel.clear()
            for (const row of rows)
                rowModel.append(row)
            const made = createTemporaryObject(listComponent, testRoot)
            waitForRendering(made)
            return made
        }

        function test_a_row_selects_on_entering_and_frames_on_press() {
            // Beyond the integers a view's number holds exactly: the id travels as text.
            const made = show([{label: "Идея", icon: "tool-sticker", objectId: "18446744073709551615"},
                               {label: "Объект", icon: "kind-object", objectId: "7"}])
            compare(made.width, 300)
            verify(!findChild(made, "noObjects").visible)
            const row = findChild(made, "object 18446744073709551615")
            // The kind's icon, 16 across in the normal grey, before the label.
            const icon = findChild(row, "icon")
            compare(icon.name, "tool-sticker")
            compare([icon.width, icon.height], [16, 16])
            compare(icon.color, Qt.color("#444444"))
            verify(findChild(row, "label").x >= icon.width + 10)
            const picture = grabImage(made)
            const at = icon.mapToItem(made, 0, 0)
            let inked = 0
            for (let x = 0; x < 16; ++x)
                for (let y = 0; y < 16; ++y)
                    inked += picture.pixel(Math.round(at.x) + x, Math.round(at.y) + y).hslLightness < 0.6 ? 1 : 0
            verify(inked > 10, "the icon is drawn: " + inked)
            mouseMove(row, 10, 5)
            mousePress(row, 10, 5)
            mouseRelease(row, 10, 5)
            compare(recorder.messages, ["SelectById 18446744073709551615", "FocusById 18446744073709551615"])
        }

        function test_an_empty_board_says_so() {
            const made = show([])
            verify(findChild(made, "noObjects").visible)
            verify(!findChild(made, "objectRows").visible)
        }

        function test_only_the_rows_in_sight_are_made() {
            const rows = []
            for (let i = 0; i < 500; ++i)
                rows.push({label: "Объект " + i, icon: "tool-shape", objectId: String(i + 1)})
            const made = show(rows)
            const view = findChild(made, "objectRows")
            compare(view.height, 360)
            compare(view.count, 500)
            verify(findChild(made, "object 1") !== null)
            verify(findChild(made, "object 500") === null)
        }
    }
}
