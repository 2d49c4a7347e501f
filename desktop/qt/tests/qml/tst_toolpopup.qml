import QtQuick
import QtTest
import Varkel

// The tool settings popups: which tools have one, what their controls show of the settings
// and what they send.
Item {
    id: top
    width: 500
    height: 400

    readonly property var defaults: ({penColor: "#1f1f1f", penThickness: 3, hlColor: "#ffe14d", hlThickness: 20,
                                      hlOpacity: 40, fdColor: "#1f1f1f", fdSize: 8, fdThinning: 50, fdSmoothing: 50,
                                      shapeKind: "rect", lineKind: "straight", lineArrow: false, selectMode: "box",
                                      stickerColor: "#fff7ae", stickerStack: false, framePreset: "custom",
                                      tableRows: 3, tableCols: 3})

    Component {
        id: popupComponent
        ToolPopup {}
    }
    Component {
        id: pillButtonComponent
        PillIconButton {}
    }
    Component {
        id: reactionsComponent
        ReactionPickerRow {}
    }
    Component {
        id: flatComponent
        FlatButton {}
    }

    TestCase {
        name: "ToolPopup"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function popup(tool, changes) {
            const settings = Object.assign({}, top.defaults, changes || {})
            const made = createTemporaryObject(popupComponent, top, {tool: tool, settings: settings})
            waitForRendering(made)
            return made
        }

        function pixel(item, x, y) {
            const c = grabImage(item).pixel(x, y)
            return Qt.rgba(c.r, c.g, c.b, 1).toString()
        }

        function test_tools_without_settings_have_no_content() {
            for (const tool of ["eraser", "nonsense", ""]) {
                const made = popup(tool)
                compare(made.item, null, tool)
                compare(made.implicitWidth, 0, tool)
                compare(made.implicitHeight, 0, tool)
            }
            verify(popup("pen").implicitWidth > 0)
        }

        function test_the_slider_shows_the_stored_value_and_sends_only_values_in_range() {
            const made = popup("pen", {penThickness: 0})
            const caption = findChild(made.item, "caption")
            compare(caption.text, "Толщина: 0")
            const slider = findChild(made.item, "slider")
            compare(slider.value, 1)
            mouseDrag(slider, 2, slider.height / 2, 400, 0)
            verify(recorder.messages.length > 0)
            for (const line of recorder.messages) {
                const value = Number(line.split(" ")[1])
                verify(line.startsWith("SetPenThickness ") && value >= 1 && value <= 20, line)
            }
        }

        function test_a_swatch_is_selected_by_its_exact_text() {
            let made = popup("pen", {penColor: "#1F1F1F"})
            const unselected = findChild(made.item, "swatch #1f1f1f")
            compare(unselected.look.border.toString(), "#dddddd")
            compare(unselected.look.borderWidth, 1)
            made = popup("pen")
            const first = findChild(made.item, "swatch #1f1f1f")
            const at = first.mapToItem(made, 1, 11)
            compare(pixel(made, at.x, at.y), "#1f4fd6")
            mouseClick(findChild(made.item, "swatch #e03131"))
            compare(recorder.messages, ["SetColor #e03131"])
        }

        function test_line_kinds_are_selected_by_kind_and_arrow() {
            let made = popup("line", {lineArrow: true})
            verify(findChild(made.item, "line →").selected)
            verify(!findChild(made.item, "line —").selected)
            made = popup("line")
            verify(!findChild(made.item, "line →").selected)
            verify(findChild(made.item, "line —").selected)
            mouseClick(findChild(made.item, "line →"))
            compare(recorder.messages, ["SetLineType straight arrow"])
        }

        function test_the_table_grid_hovers_once_per_cell_and_places_on_press() {
            const made = popup("table", {tableRows: 3, tableCols: 5})
            const cell = findChild(made.item, "cell 3 5")
            mouseMove(cell, 4, 4)
            mouseMove(cell, 8, 8)
            mouseMove(cell, 10, 6)
            compare(recorder.messages, ["TableGridHover 3 5"])
            compare(findChild(made.item, "tableSize").text, "3 × 5")
            let lit = 0
            for (let row = 1; row <= 8; ++row)
                for (let col = 1; col <= 8; ++col)
                    if (findChild(made.item, "cell " + row + " " + col).lit) ++lit
            compare(lit, 15)
            compare(pixel(cell, 8, 8), "#e7f0ff")
            recorder.clear()
            mouseClick(cell)
            compare(recorder.messages, ["PlaceTable 3 5"])
        }

        function test_frame_presets_and_the_sticker_stack() {
            const frames = popup("frame", {framePreset: "16:9"})
            const preview = findChild(findChild(frames.item, "frame 16:9"), "preview")
            compare(preview.width, 30)
            compare(preview.height, 17)
            compare(preview.border.color.toString(), "#1f4fd6")
            const stickers = popup("sticker", {stickerStack: true})
            const stack = findChild(stickers.item, "stack")
            compare(pixel(stack, 4, stack.height / 2), "#e7f0ff")
            mouseMove(stack, 6, 6)
            compare(pixel(stack, 4, stack.height / 2), "#e7f0ff")
        }

        function test_fifteen_shapes_in_rows_of_five() {
            const made = popup("shape")
            compare(made.item.columns, 5)
            const shapes = ["rect", "roundedRect", "circle", "triangle", "diamond", "pentagon", "hexagon", "star",
                            "arrowRight", "arrowLeft", "arrowBoth", "speechBubble", "cloud", "db", "cross"]
            for (const shape of shapes) verify(findChild(made.item, "shape " + shape) !== null, shape)
            verify(findChild(made.item, "shape rect").selected)
            for (const shape of shapes) {
                const icon = findChild(findChild(made.item, "shape " + shape), "icon")
                compare(icon.iconWidth, 16, shape)
                compare(icon.iconHeight, 16, shape)
            }
            const modes = popup("select", {selectMode: "lasso"})
            verify(findChild(modes.item, "mode lasso").selected)
            compare(findChild(findChild(modes.item, "mode box"), "icon").iconWidth, 20)
            compare(findChild(findChild(modes.item, "laser"), "icon").color.toString(), "#444444")
        }

        function test_a_disabled_pill_arrow_is_faded_and_silent() {
            const undo = createTemporaryObject(pillButtonComponent, top, {tag: "Undo", enabled: false})
            waitForRendering(undo)
            compare(findChild(undo, "arrow").opacity, 0.3)
            compare(findChild(undo, "arrow").width, 18)
            mouseClick(undo)
            compare(recorder.messages, [])
            const redo = createTemporaryObject(pillButtonComponent, top, {tag: "Redo", redo: true})
            compare(findChild(redo, "arrow").opacity, 1)
            compare(findChild(redo, "arrow").source.toString(), "image://arrow/redo")
            mouseClick(redo)
            compare(recorder.messages, ["Redo"])
        }

        function test_reactions_and_flat_buttons_send_their_message() {
            const row = createTemporaryObject(reactionsComponent, top)
            waitForRendering(row)
            for (const name of ["Thumbs up", "Thumbs down", "Heart", "Broken heart", "Fire", "Party popper", "Rocket"])
                verify(findChild(row, "reaction " + name) !== null, name)
            const heart = findChild(row, "reaction Heart")
            compare(heart.width, 40)
            mouseClick(heart)
            const flat = createTemporaryObject(flatComponent, top, {label: "+", tag: "ZoomIn"})
            compare(flat.width, 28)
            compare(flat.height, 28)
            mouseClick(flat)
            compare(recorder.messages, ["ReactionPick Heart", "ZoomIn"])
        }
    }
}
