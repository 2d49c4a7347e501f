import QtQuick
import QtTest
import Varkel

// The selection toolbar as the shell builds it: which controls a text box, a shape and a
// locked element get, where the bar stands, and what its controls send.
Item {
    id: top
    width: 800
    height: 600

    Component {
        id: toolbarComponent
        SelectionToolbar {
            anchors.fill: parent
            shellState: selectionFixture.state
        }
    }

    TestCase {
        name: "SelectionToolbar"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function bar(items, menu) {
            selectionFixture.show(JSON.stringify(items), menu || "")
            const made = createTemporaryObject(toolbarComponent, top)
            waitForRendering(made)
            return made
        }

        function controls(made) {
            const row = findChild(made, "selectionToolbar")
            const names = []
            const items = row.children[1].children[0].children
            for (let i = 0; i < items.length; ++i) {
                if (items[i].objectName !== "")
                    names.push(items[i].objectName)
            }
            return names
        }

        function click(made, name) {
            const control = findChild(made, name)
            verify(control, name)
            mouseClick(control)
        }

        function test_a_text_box_gets_the_text_controls_and_its_inputs_send_what_is_typed() {
            const made = bar([{id: 5, entity_type: "text", ui: {text: {fontSize: 5, fontId: "papyrus"}}}])
            const names = controls(made)
            compare(names.slice(0, 4), ["font Roboto", "step −", "size 5", "step +"])
            verify(names.indexOf("icon text-background") >= 0)
            verify(names.indexOf("icon copy-link") >= 0)
            compare(findChild(made, "font Roboto").item.contentItem.text, "Roboto  ▾")
            click(made, "font Roboto")
            click(made, "step −")
            click(made, "step +")
            click(made, "icon bullet-list")
            compare(recorder.messages, ["SelMenuToggle font", "SelSizeStep 4", "SelSizeStep 7", "SelTextList bulletList"])
            recorder.clear()
            const input = findChild(made, "sizeInput")
            mouseClick(input)
            input.selectAll()
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["SelSizeInput 2", "SelSizeCommit"])
        }

        function test_a_shape_gets_stroke_fill_and_the_common_actions_above_it() {
            const made = bar([{id: 7, entity_type: "shape"}], "fill")
            compare(controls(made), ["icon stroke", "icon fill", "separator", "icon copy-link", "icon link",
                                     "icon delete", "icon lock", "icon send-to-back", "icon bring-to-front"])
            const panel = findChild(made, "selectionToolbar")
            compare(panel.x, 41.5)
            compare(panel.y, 38)
            compare(selectionFixture.state.selectionToolbar.subpopup, "fill")
            compare(selectionFixture.state.selectionToolbar.subpopupAt.y, 82)
            verify(findChild(made, "icon fill").item.active)
            // The open fill popup under the bar, its palette there to pick from.
            const popup = findChild(made, "selectionSubpopup")
            verify(popup.visible)
            compare(popup.y, 82)
            compare(popup.body.key, "fill")
            verify(findChild(popup, "swatch #FFEB3B"))
            for (const name of ["icon stroke", "icon delete", "icon lock", "icon send-to-back", "icon bring-to-front"])
                click(made, name)
            compare(recorder.messages, ["SelMenuToggle stroke", "SelDelete", "SelLock true", "SelZNudge -1", "SelZNudge 1"])
        }

        // Under the top panel, the bar steps down below it, and its open popup with it; neither
        // leaves the board.
        function test_the_bar_and_its_popup_keep_clear_of_the_top_panel() {
            const made = bar([{id: 7, entity_type: "shape"}], "fill")
            const panel = findChild(made, "selectionToolbar")
            const popup = findChild(made, "selectionSubpopup")
            made.keepClear = [Qt.rect(12, 10, 551, 46)]
            compare(panel.x, 41.5)
            compare(panel.y, 10 + 46 + 4)
            compare(popup.y, 82 + panel.y - 38)
            verify(popup.y + popup.height <= made.height - 8)
            // A board too narrow for the bar's place: moved in, whole, from both edges.
            made.anchors.fill = undefined
            made.width = panel.width + 30
            compare(panel.x + panel.width, made.width - 8)
            verify(popup.x + popup.width <= made.width - 8)
        }

        function test_a_task_card_shows_its_status_panel_under_the_bar() {
            const made = bar([{id: 9, entity_type: "task-card"}], "tc-status")
            compare(controls(made).slice(0, 5), ["swatch #4C6FFF", "icon check", "icon stopwatch", "icon person",
                                                 "icon bullet-list"])
            const panel = findChild(made, "taskCardSubpopup")
            verify(panel.visible)
            compare(panel.y, selectionFixture.state.selectionToolbar.subpopupAt.y)
            // Nothing loaded yet: the loading line, and no status to choose.
            const none = findChild(panel, "no status")
            verify(none)
            mouseClick(none)
            compare(recorder.messages, ["SelTaskCardStatusClear"])
            // Closed and opened again: the same button lit anew, the same panel shown again.
            const button = findChild(made, "icon check")
            verify(button.item.active)
            selectionFixture.show(JSON.stringify([{id: 9, entity_type: "task-card"}]), "")
            verify(!panel.visible)
            verify(!button.item.active)
            selectionFixture.show(JSON.stringify([{id: 9, entity_type: "task-card"}]), "tc-status")
            compare(findChild(made, "icon check"), button)
            compare(findChild(panel, "no status"), none)
            verify(none.visible)
        }

        function test_a_locked_element_shows_only_unlock() {
            const made = bar([{id: 1, entity_type: "shape"}, {id: 2, entity_type: "text", locked: true}])
            compare(controls(made), ["icon unlock"])
            verify(!findChild(made, "selectionSubpopup").visible)
            click(made, "icon unlock")
            compare(recorder.messages, ["SelLock false"])
        }

        function test_greyed_merge_sends_nothing_and_no_selection_hides_the_bar() {
            let made = bar([{id: 1, entity_type: "table-cell"}, {id: 2, entity_type: "table-cell"}])
            click(made, "merge merge-cells")
            compare(recorder.messages, [])
            made = bar([])
            verify(!findChild(made, "selectionToolbar").visible)
        }
    }
}
