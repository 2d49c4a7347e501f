import QtQuick
import QtTest
import Varkel

// The board screen: its layers in order, what each control sends through the recording shell,
// the loading layer over the panels, the tool bar and its popups, and other people's cursors.
Item {
    id: top
    width: 1000
    height: 700

    BoardStateFake {
        id: board
    }

    ListModel {
        id: cursors
        ListElement { name: ""; tipX: 100; tipY: 100; color: "#e03131" }
        ListElement { name: "a"; tipX: 300; tipY: 100; color: "#1f6feb" }
    }

    Component {
        id: screenComponent
        BoardScreen { width: 1000; height: 700; shellState: board }
    }

    TestCase {
        name: "BoardScreen"
        when: windowShown

        function init() {
            recorder.clear()
            const fresh = Qt.createQmlObject("BoardStateFake {}", top)
            for (const key of ["loaded", "loadError", "titleEditing", "titleDraft", "canUndo", "canRedo",
                               "zoomMenuOpen", "boardMenu", "timerShown", "svgEmoji", "svgStatus", "svgCells",
                               "pickerShown", "remoteCursorsShown", "currentTool", "openToolPopup", "uploadPercent",
                               "uploadError", "toolPopupOffset"])
                board.boardScreen[key] = fresh.boardScreen[key]
            fresh.destroy()
            board.remoteCursors = null
        }

        function made() {
            const screen = createTemporaryObject(screenComponent, top)
            waitForRendering(screen)
            return screen
        }

        function colourAt(item, x, y) {
            const at = item.mapToItem(top, x, y)
            return String(grabImage(top).pixel(at.x, at.y))
        }

        function test_the_layers_are_stacked_in_their_order() {
            const screen = made()
            const order = ["boardSurface", "videoLayer", "cursorLayer", "toolBarLayer", "reactionPicker",
                           "uploadProgress", "uploadError", "toolPopupLayer", "zoomLayer", "selectionToolbarSlot",
                           "topPanelLayer", "boardMenuLayer", "presenceLayer", "timerLayer", "votingLayer",
                           "boardLoading", "statusSlot", "supportLayer"]
            compare(Array.from(screen.children, child => child.objectName).filter(name => name !== ""), order)
            for (const slot of ["boardMenuSlot", "presenceSlot", "timerSlot", "votingSlot"])
                verify(findChild(screen, slot) !== null, slot)
        }

        function test_the_top_panel_buttons_send_their_messages() {
            const screen = made()
            const panel = findChild(screen, "mainPanel")
            compare(panel.mapToItem(screen, 0, 0), Qt.point(12, 10))
            for (const name of ["entitiesButton", "settingsButton", "summonButton", "timerButton", "voteButton"])
                mouseClick(findChild(screen, name))
            compare(recorder.messages, ["MenuToggle entities", "MenuToggle settings", "MenuToggle summon",
                                        "TimerPanelToggle", "VotingSetupOpen"])
            board.boardScreen.boardMenu = "settings"
            verify(findChild(findChild(screen, "settingsButton"), "icon").color === Style.accent)
        }

        function test_undo_and_redo_are_disabled_without_history() {
            const screen = made()
            const undo = findChild(screen, "undoButton")
            const redo = findChild(screen, "redoButton")
            verify(!undo.enabled && !redo.enabled)
            // The kit's pill buttons: the process's undo and redo images, faded while disabled.
            compare(findChild(undo, "arrow").source.toString(), "image://arrow/undo")
            compare(findChild(redo, "arrow").source.toString(), "image://arrow/redo")
            compare(findChild(undo, "arrow").opacity, 0.3)
            mouseClick(undo)
            mouseClick(redo)
            compare(recorder.messages, [])
            board.boardScreen.canUndo = true
            compare(findChild(undo, "arrow").opacity, 1)
            mouseClick(undo)
            mouseClick(redo)
            compare(recorder.messages, ["Undo"])
        }

        function test_the_title_starts_its_editing_then_sends_each_edit_and_enter() {
            const screen = made()
            const title = findChild(screen, "title")
            compare(title.text, "Roadmap")
            compare(title.textFormat, Text.PlainText)
            mouseClick(title)
            compare(recorder.messages, ["TitleEditStart"])
            board.boardScreen.titleEditing = true
            board.boardScreen.titleDraft = "Roadmap"
            const input = findChild(screen, "titleInput")
            verify(input.visible)
            tryVerify(() => input.activeFocus)
            input.cursorPosition = input.length
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["TitleEditStart", "TitleInput Roadmapa", "TitleCommit"])
        }

        function test_the_zoom_pill_sits_bottom_right_and_its_menu_opens_above_it() {
            const screen = made()
            const pill = findChild(screen, "zoomPill")
            const corner = pill.mapToItem(screen, pill.width, pill.height)
            compare(corner, Qt.point(1000 - 16, 700 - 16))
            // The kit's floating pill and flat buttons.
            compare(findChild(pill, "pillFrame").radius, 8)
            compare(findChild(screen, "zoomOut").width, 28)
            compare(findChild(screen, "zoomIn").label, "+")
            compare(findChild(screen, "zoomValue").contentItem.text, "100%  ▾")
            verify(!findChild(screen, "zoomMenu").visible)
            for (const name of ["zoomOut", "zoomValue", "zoomIn"])
                mouseClick(findChild(screen, name))
            board.boardScreen.zoomMenuOpen = true
            const menu = findChild(screen, "zoomMenu")
            tryVerify(() => menu.mapToItem(screen, 0, menu.height).y <= pill.mapToItem(screen, 0, 0).y)
            mouseClick(findChild(screen, "zoomReset"))
            mouseClick(findChild(screen, "zoomFit"))
            compare(recorder.messages, ["ZoomOut", "ZoomMenuToggle", "ZoomIn", "ZoomReset", "ZoomFit"])
        }

        function test_the_loading_layer_hides_the_panels_and_covers_the_tool_bar() {
            board.boardScreen.loaded = false
            board.boardScreen.loadError = "the service answered 503"
            const screen = made()
            for (const layer of ["topPanelLayer", "boardMenuLayer", "presenceLayer", "timerLayer", "votingLayer"])
                compare(findChild(screen, layer).item, null, layer)
            verify(findChild(screen, "boardLoading").visible)
            compare(findChild(screen, "loadError").text, "the service answered 503")
            // The tool bar is made beneath, and a press on it reaches only the loading layer.
            const select = findChild(screen, "tool select")
            verify(select !== null)
            mouseClick(select)
            compare(recorder.messages, [])
            board.boardScreen.loaded = true
            verify(findChild(screen, "topPanelLayer").item !== null)
            verify(!findChild(screen, "boardLoading").visible)
        }

        function test_the_tool_bar_is_a_column_of_fourteen_at_the_left_edge() {
            const screen = made()
            const bar = findChild(screen, "toolBar")
            compare(bar.height, 576)
            compare(bar.mapToItem(screen, 0, 0), Qt.point(12, (700 - 576) / 2))
            // The selected fill behind the current tool, none behind the others.
            compare(colourAt(findChild(screen, "tool select"), 19, 3), "#e7f0ff")
            compare(colourAt(findChild(screen, "tool text"), 19, 3), "#ffffff")
            const ids = ["select", "text", "line", "shape", "frame", "layout", "table", "svg", "media", "draw",
                         "animation", "sticker", "cards", "mindmap"]
            for (const id of ids)
                mouseClick(findChild(screen, "tool " + id))
            compare(recorder.messages, ids.map(id => "ToolButton " + id))
            compare(findChild(screen, "tool mindmap").parent.tip, "Интеллект-карта")
            compare(findChild(screen, "tool mindmap").parent.position, "right")
            // A drawing tool lights its group's button.
            board.boardScreen.currentTool = "eraser"
            compare(colourAt(findChild(screen, "tool draw"), 19, 3), "#e7f0ff")
            compare(colourAt(findChild(screen, "tool select"), 19, 3), "#ffffff")
        }

        function test_the_draw_popup_picks_drawing_tools_and_shows_the_pens_settings() {
            board.boardScreen.openToolPopup = "draw"
            board.boardScreen.toolPopupOffset = 120
            const screen = made()
            const popup = findChild(screen, "toolPopup")
            compare(popup.x, 72)
            compare(popup.y + popup.height / 2, 350 + 120)
            mouseClick(findChild(screen, "draw pen"))
            mouseClick(findChild(screen, "draw eraser"))
            compare(recorder.messages, ["DrawToolPick pen", "DrawToolPick eraser"])
            compare(findChild(screen, "drawSettings").item, null)
            board.boardScreen.currentTool = "pen"
            verify(findChild(screen, "drawSettings").item !== null)
            board.boardScreen.currentTool = "eraser"
            compare(findChild(screen, "drawSettings").item, null)
        }

        function test_the_cards_popup_and_the_settings_popups() {
            board.boardScreen.openToolPopup = "cards"
            const screen = made()
            mouseClick(findChild(screen, "cards task-card"))
            mouseClick(findChild(screen, "cards flip-card"))
            compare(recorder.messages, ["ToolButton task-card", "ToolButton flip-card"])
            const layer = findChild(screen, "toolPopupLayer")
            verify(layer.visible)
            board.boardScreen.openToolPopup = "shape"
            verify(layer.visible)
            for (const tool of ["nonsense", "text", ""]) {
                board.boardScreen.openToolPopup = tool
                verify(!layer.visible, tool)
            }
        }

        function test_the_icon_browser_sends_its_tab_its_search_and_the_picked_icon() {
            board.boardScreen.openToolPopup = "svg"
            board.boardScreen.svgStatus = "Загрузка…"
            const screen = made()
            compare(findChild(screen, "svgStatus").text, "Загрузка…")
            mouseClick(findChild(screen, "emojiTab"))
            mouseClick(findChild(screen, "iconsTab"))
            const search = findChild(screen, "svgSearch")
            compare(search.width, 228)
            search.forceActiveFocus()
            keyClick(Qt.Key_S)
            board.boardScreen.svgStatus = ""
            board.boardScreen.svgCells = [0, 1, 2, 3, 4, 5, 6].map(i => ({name: "star-" + i, image: ""}))
            const grid = findChild(screen, "svgGrid")
            compare(grid.width, 248)
            compare(grid.height, 300)
            compare(grid.count, 7)
            waitForRendering(grid)
            // Six to a row: the seventh starts the second.
            const seventh = grid.itemAtIndex(6)
            compare(seventh.y, grid.itemAtIndex(0).y + 40)
            mouseClick(seventh)
            compare(recorder.messages, ["SvgSetPick true", "SvgSetPick false", "SvgQuery s", "SvgPlace star-6"])
        }

        function test_the_reaction_picker_and_the_banners_sit_where_the_state_places_them() {
            board.boardScreen.pickerShown = true
            board.boardScreen.pickerAt = Qt.point(286, 200)
            board.boardScreen.uploadPercent = 40
            board.boardScreen.uploadText = "Загрузка… 40%"
            board.boardScreen.progressBannerAt = Qt.point(425, 630)
            board.boardScreen.uploadError = "Файл слишком большой"
            board.boardScreen.errorBannerAt = Qt.point(320, 630)
            const screen = made()
            const heart = findChild(screen, "reaction Heart")
            compare(findChild(screen, "reactionPicker").children[0].children[0].mapToItem(screen, 0, 0), Qt.point(286, 200))
            mouseClick(heart)
            compare(recorder.messages, ["ReactionPick Heart"])
            const progress = findChild(screen, "uploadProgress")
            verify(progress.visible)
            compare(Qt.point(progress.x, progress.y), Qt.point(425, 630))
            const error = findChild(screen, "uploadError")
            verify(error.visible)
            compare(Qt.point(error.x, error.y), Qt.point(320, 630))
            board.boardScreen.pickerShown = false
            board.boardScreen.uploadPercent = -1
            board.boardScreen.uploadError = ""
            verify(!findChild(screen, "reactionPicker").visible && !progress.visible && !error.visible)
        }

        function test_a_cursor_without_a_name_has_no_badge_and_cursors_off_draw_nothing() {
            board.remoteCursors = cursors
            const screen = made()
            const layer = findChild(screen, "cursorLayer")
            const shown = Array.from(layer.children).filter(child => child.objectName === "cursor")
            compare(shown.length, 2)
            verify(!findChild(shown[0], "badge").visible)
            const badge = findChild(shown[1], "badge")
            verify(badge.visible)
            compare(badge.radius, 9)
            fuzzyCompare(badge.width, 22 + findChild(shown[1], "badgeName").implicitWidth, 1)
            compare(Qt.point(badge.x + shown[1].x, badge.y + shown[1].y), Qt.point(311, 116))
            // Inside the arrow: the user's colour.
            compare(colourAt(layer, 105, 106), "#e03131")
            board.boardScreen.remoteCursorsShown = false
            verify(!layer.visible)
            compare(colourAt(layer, 105, 106), "#ffffff")
        }

        // The countdown centred at the top would cover the top panel's undo pill: it shows below
        // the panels at the top instead, still centred.
        function test_the_countdown_keeps_clear_of_the_top_panel() {
            const screen = made()
            screen.panelsState = {objects: {}, settings: {}, summon: {}, presence: {}, banners: {}, support: {},
                                  timer: {label: "05:00", warning: false, running: false, fillWeight: 1, restWeight: 1000,
                                          fillAlpha: 0.8, controls: ["minus", "label", "plus", "divider", "chip10m",
                                                                     "chip5m", "chip3m", "startPause", "close"]}}
            const panel = findChild(screen, "timerPanel")
            const pill = findChild(screen, "historyPanel")
            const pillRight = pill.mapToItem(screen, pill.width, 0).x
            tryVerify(() => panel.width > 300)
            verify((screen.width - panel.width) / 2 < pillRight, "the countdown's own place overlaps the pill")
            // Below the top panel and the right-hand group, whose row is the taller.
            const group = findChild(screen, "presenceSlot").frame
            compare(panel.y, Math.max(10 + findChild(screen, "mainPanel").height, group.y + group.height) + 4)
            fuzzyCompare(panel.x + panel.width / 2, screen.width / 2, 1)
        }
    }
}
