import QtQuick
import QtTest
import Varkel

// The task card's four sub-popups over a view of the shell's panels: what they list, what
// they offer before the project is known, and what they send.
Item {
    id: top
    width: 600
    height: 700

    Component { id: statusComponent; TcStatusPopup {} }
    Component { id: tagsComponent; TcTagsPopup {} }
    Component { id: assigneeComponent; TcAssigneePopup {} }
    Component { id: dateComponent; TcDatePopup {} }
    Component { id: gridComponent; DictColorGrid {} }

    TestCase {
        name: "TaskCards"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function view(fields) {
            const base = {statuses: [], tags: [], members: [], projectId: "", editing: "", editorLabel: "", adding: "",
                          newLabel: "", newColor: "#94A3B8", startInput: "", endInput: "", startFaulty: false,
                          endFaulty: false, card: {status: "", tagIds: [], assignee: ""}}
            return Object.assign(base, fields || {})
        }

        function made(component, panel) {
            const item = createTemporaryObject(component, top, {panel: panel})
            waitForRendering(item)
            return item
        }

        function shownText(item, text) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.text === text && child.visible)
                    return true
                if (shownText(child, text))
                    return true
            }
            return false
        }

        function test_empty_lists_say_so_and_the_add_button_waits_for_the_project() {
            const statuses = made(statusComponent, view())
            verify(shownText(statuses, "Загрузка…"))
            mouseClick(findChild(statuses, "no status"))
            compare(recorder.messages, ["SelTaskCardStatusClear"])
            verify(!findChild(statuses, "add status").visible || !findChild(statuses, "add status").parent.visible)
            const tags = made(tagsComponent, view())
            verify(shownText(tags, "Нет тегов"))
            const known = made(statusComponent, view({projectId: "p1"}))
            verify(findChild(known, "add status").visible)
        }

        function test_more_opens_the_editor_and_rows_pick() {
            const statuses = [{id: "s1", label: "Done", color: "#22C55E"}]
            const closed = made(statusComponent, view({statuses: statuses, card: {status: "s1", tagIds: [], assignee: ""}}))
            verify(!findChild(closed, "editor status:s1"))
            mouseClick(findChild(closed, "more status:s1"))
            mouseClick(findChild(closed, "pick status:s1"))
            compare(recorder.messages, ["TcEditorOpen status:s1", "SelTaskCardStatus s1"])
            const open = made(statusComponent, view({statuses: statuses, editing: "status:s1", editorLabel: "Done"}))
            verify(findChild(open, "editor status:s1").visible)
            recorder.clear()
            mouseClick(findChild(open, "delete status:s1"))
            compare(recorder.messages, ["TcEditorDelete"])
        }

        function test_the_editor_keeps_its_input_while_the_panel_follows_the_typing() {
            const statuses = [{id: "s1", label: "Done", color: "#22C55E"}, {id: "s2", label: "Later", color: "#64748B"}]
            const popup = made(statusComponent, view({statuses: statuses, editing: "status:s1", editorLabel: "Done"}))
            const editor = findChild(popup, "editor status:s1")
            const input = findChild(editor, "editor label")
            input.forceActiveFocus()
            // The shell's next view of the panel: equal lists, another label.
            popup.panel = view({statuses: JSON.parse(JSON.stringify(statuses)), editing: "status:s1", editorLabel: "Don"})
            waitForRendering(popup)
            compare(findChild(popup, "editor status:s1"), editor)
            verify(input.activeFocus)
            compare(input.text, "Don")
        }

        function test_a_long_list_scrolls_within_the_room_and_keeps_its_last_rows_in_reach() {
            const statuses = []
            for (let i = 0; i < 500; ++i)
                statuses.push({id: "s" + i, label: "Status " + i, color: "#22C55E"})
            const popup = createTemporaryObject(statusComponent, top, {panel: view({statuses: statuses, projectId: "p1"}),
                                                                      maxHeight: 400})
            waitForRendering(popup)
            verify(popup.implicitHeight <= 400, popup.implicitHeight)
            verify(findChild(popup, "pick status:s0"))
            verify(!findChild(popup, "pick status:s499"), "rows out of sight are made")
            const none = findChild(popup, "no status")
            verify(none.mapToItem(popup, 0, none.height).y <= 400)
            mouseClick(none)
            mouseClick(findChild(popup, "add status"))
            compare(recorder.messages, ["SelTaskCardStatusClear", "TcNewStart status"])
        }

        function test_the_grid_marks_the_current_colour_whatever_its_case() {
            const grid = createTemporaryObject(gridComponent, top, {current: "#4c6fff", tag: "TcNewColor"})
            waitForRendering(grid)
            verify(findChild(grid, "swatch #4C6FFF").current)
            verify(!findChild(grid, "swatch #94A3B8").current)
            mouseClick(findChild(grid, "swatch #94A3B8"))
            compare(recorder.messages, ["TcNewColor #94A3B8"])
        }

        function test_a_member_without_a_picture_shows_initials() {
            const members = [{id: "u1", name: "ann lee", initials: "AL", color: "#22C55E", picture: ""}]
            const popup = made(assigneeComponent, view({members: members}))
            verify(findChild(popup, "initials").visible)
            verify(shownText(popup, "AL"))
            mouseClick(findChild(popup, "member u1"))
            compare(recorder.messages, ["SelTaskCardAssignee u1"])
        }

        function test_a_faulty_date_is_framed_red() {
            const popup = made(dateComponent, view({startInput: "31.12.2024", startFaulty: true}))
            compare(findChild(popup, "date SelTaskCardStartInput").background.border.color, Qt.color("#DC2626"))
            verify(findChild(popup, "date SelTaskCardEndInput").background.border.color !== Qt.color("#DC2626"))
        }
    }
}
