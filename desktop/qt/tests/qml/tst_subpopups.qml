import QtQuick
import QtTest
import Varkel

// The selection toolbar's sub-popups over a selection as the board reports it: which bodies
// show, what their controls show of the selection and what they send.
Item {
    id: top
    width: 600
    height: 700

    readonly property var noColors: ({recent: [], custom: [], pickerOpen: false, hue: 0, saturation: 0, value: 0,
                                      hexInput: ""})

    Component {
        id: panelComponent
        SubpopupPanel {}
    }
    Component {
        id: linkComponent
        LinkEditorRow {}
    }

    TestCase {
        name: "Subpopups"
        when: windowShown

        function init() {
            recorder.clear()
        }

        function selection(items) {
            return {selection: items, screen_bounds: {min: {x: 0, y: 0}, max: {x: 100, y: 100}}}
        }

        function element(type, ui) {
            return {id: 1, entity_type: type, capabilities: [], ui: ui || {}}
        }

        function panel(items, key, colors, loadingFonts) {
            const body = Kit.subpopupBody(selection(items), key, "1.54", loadingFonts || [])
            const made = createTemporaryObject(panelComponent, top, {body: body, colors: colors || top.noColors})
            waitForRendering(made)
            return made
        }

        function test_align_shows_only_for_several_and_spreads_for_more_than_two() {
            const one = panel([element("shape")], "align")
            verify(!one.visible)
            compare(one.implicitWidth, 0)
            const two = panel([element("shape"), element("shape")], "align")
            verify(two.visible)
            compare(findChild(two, "toggle distribute-h"), null)
            const three = panel([element("shape"), element("shape"), element("shape")], "align")
            mouseClick(findChild(three, "toggle distribute-h"))
            mouseClick(findChild(three, "toggle center-v"))
            compare(recorder.messages, ["SelAlign distribute-h", "SelAlign center-v"])
        }

        function test_line_arrows_add_the_head_styles_with_an_arrow() {
            const none = panel([element("line", {line: {arrow: "none"}})], "line-arrow")
            verify(findChild(none, "toggle none").active)
            verify(!findChild(none, "heads").visible)
            const end = panel([element("line", {line: {arrow: "end", arrowStyle: "stealth"}})], "line-arrow")
            verify(findChild(end, "heads").visible)
            verify(findChild(end, "toggle end").active)
            verify(findChild(end, "toggle stealth").active)
            mouseClick(findChild(end, "toggle diamond"))
            mouseClick(findChild(end, "toggle none"))
            compare(recorder.messages, ["SelLineArrowStyle diamond", "SelLineArrow none"])
        }

        function test_ink_sliders_keep_to_their_ranges() {
            const highlighter = panel([element("highlighter", {highlighter: {thickness: 50}})], "highlighter")
            const thickness = findChild(highlighter, "slider SelDrawThickness")
            compare(findChild(thickness, "caption").text, "Толщина: 40")
            compare(findChild(thickness, "slider").from, 4)
            compare(findChild(thickness, "slider").to, 40)
            compare(findChild(thickness, "slider").value, 40)
            compare(findChild(highlighter, "title").text, "Маркер")
            verify(findChild(highlighter, "slider SelDrawOpacity") !== null)
            const pen = panel([element("pen")], "pen")
            compare(findChild(findChild(pen, "slider SelDrawThickness"), "slider").to, 20)
            compare(findChild(pen, "slider SelDrawOpacity"), null)
            const brush = panel([element("freedraw")], "freedraw")
            compare(findChild(brush, "slider SelDrawThickness"), null)
            verify(findChild(brush, "swatch #1f1f1f") !== null)
        }

        function test_the_font_list_marks_the_current_and_loading_font() {
            const fonts = panel([element("text", {text: {fontId: "inter"}})], "font", null, ["inter"])
            compare(fonts.padding, 6)
            compare(findChild(fonts, "fonts").height, 320)
            const inter = findChild(fonts, "font inter")
            compare(inter.label, "● Inter  · загрузка…")
            compare(findChild(fonts, "font roboto").label, "Roboto")
            mouseClick(inter)
            compare(recorder.messages, ["SelFont inter"])
        }

        function test_rotation_and_line_height_presets() {
            const near = panel([element("text", {text: {textRotation: Math.PI / 2 + 0.005}})], "text-rotation")
            verify(findChild(near, "toggle 90").active)
            verify(!findChild(near, "toggle 0").active)
            const off = panel([element("text", {text: {textRotation: 0.5}})], "text-rotation")
            verify(!findChild(off, "toggle 90").active && !findChild(off, "toggle -90").active && !findChild(off, "toggle 0").active)
            mouseClick(findChild(off, "toggle -90"))
            compare(recorder.messages, ["SelTextRotation -90"])
            recorder.clear()
            const height = panel([element("text", {text: {lineHeight: 1.5}})], "text-lh")
            verify(findChild(height, "toggle 1.5").active)
            const input = findChild(height, "lh-input")
            compare(input.text, "1.54")
            mouseClick(findChild(height, "toggle 2.0"))
            input.forceActiveFocus()
            keyClick(Qt.Key_End)
            keyClick("7")
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["SelLhPreset 2", "SelLhInput 1.547", "SelLhCommit"])
        }

        function test_text_decorations_and_alignment() {
            const deco = panel([element("text", {text: {bold: true, error: true}})], "text-deco")
            verify(findChild(deco, "toggle bold").active && findChild(deco, "toggle error").active)
            verify(!findChild(deco, "toggle italic").active)
            mouseClick(findChild(deco, "toggle underline"))
            const halign = panel([element("text", {text: {alignment: "center"}})], "text-halign")
            verify(findChild(halign, "toggle center").active)
            mouseClick(findChild(halign, "toggle right"))
            const valign = panel([element("text")], "text-valign")
            verify(findChild(valign, "toggle top").active)
            compare(recorder.messages, ["SelTextFormat underline", "SelTextAlign right"])
        }

        function test_the_colour_section_swatches() {
            const fill = panel([element("shape", {shape: {fillColor: "#E91E63"}})], "fill",
                               {recent: ["#e91e63", "#123456"], custom: ["#123456", "#ABCDEF"], pickerOpen: false})
            compare(findChild(fill, "title").text, "Заливка")
            const pink = findChild(fill, "swatch #E91E63")
            compare(pink.width, 22)
            compare(pink.height, 22)
            compare(pink.look.border.toString(), "#1f4fd6")
            verify(findChild(fill, "swatch none") !== null)
            // The recent "#e91e63" is in the palette; "#123456" is shown once.
            compare(findChild(fill, "custom #e91e63"), null)
            verify(findChild(fill, "custom #123456") !== null)
            verify(findChild(fill, "custom #ABCDEF") !== null)
            verify(!findChild(fill, "picker").visible)
            mouseClick(pink)
            mouseClick(findChild(fill, "custom #123456"))
            mouseClick(findChild(fill, "addColor"))
            compare(recorder.messages, ["SelFillColor #E91E63", "SelCustomCommit #123456", "SelCustomToggle"])
            // The pen's palette writes lower case; a stored upper-case colour still selects it.
            const pen = panel([element("pen", {"pen-element": {color: "#E03131"}})], "pen")
            compare(findChild(pen, "swatch #e03131").look.borderWidth, 2)
            recorder.clear()
            mouseClick(findChild(pen, "swatch #e03131"))
            compare(recorder.messages, ["SelDrawColor #e03131"])
        }

        function test_the_picker_shows_the_state_and_an_invalid_hex_edits_only_the_input() {
            const colors = {recent: [], custom: [], pickerOpen: true, hue: 120, saturation: 1, value: 1, hexInput: "#00FF00"}
            const fill = panel([element("shape")], "fill", colors)
            verify(findChild(fill, "picker").visible)
            const square = findChild(fill, "square")
            compare(square.width, 190)
            compare(square.height, 140)
            compare(findChild(fill, "hueBar").height, 14)
            const preview = findChild(fill, "preview")
            compare(preview.width, 30)
            compare(preview.color.toString(), "#00ff00")
            const input = findChild(fill, "hexInput")
            compare(input.width, 110)
            compare(input.text, "#00FF00")
            input.forceActiveFocus()
            input.selectAll()
            keyClick("z")
            compare(recorder.messages, ["SelCustomInput z"])
            compare(preview.color.toString(), "#00ff00")
            compare(square.hue, 120)
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["SelCustomInput z", "SelCustomCommit z"])
            recorder.clear()
            mouseClick(square, 95, 70)
            compare(recorder.messages.length, 1)
            const [tag, s, v] = recorder.messages[0].split(" ")
            compare(tag, "SelCustomSv")
            fuzzyCompare(Number(s), 0.5, 0.01)
            fuzzyCompare(Number(v), 0.5, 0.01)
        }

        function test_mind_map_and_layout_bodies() {
            const branch = panel([element("mindmap-node", {mindmap: {branchColor: "#7c5cff"}})], "mm-color")
            compare(findChild(branch, "toggle #7C5CFF").look.borderWidth, 2)
            compare(findChild(branch, "toggle #22C55E").look.borderWidth, 0)
            const shape = panel([element("mindmap-node")], "mm-shape")
            compare(findChild(shape, "toggle rounded").width, 160)
            compare(findChild(shape, "toggle rounded").look.background, "#E8E4FF")
            compare(findChild(shape, "toggle rect").look.background, "#FFFFFF")
            const direction = panel([element("layout", {layout: {sort: {direction: "desc"}}})], "layout-dir")
            compare(direction.padding, 6)
            compare(findChild(direction, "item desc").label, "● Desc")
            mouseClick(findChild(direction, "item asc"))
            compare(recorder.messages, ["SelLayoutSortDir asc"])
        }

        function test_the_link_editor_row() {
            const plain = Kit.linkEditor(selection([element("shape")]), "")
            const row = createTemporaryObject(linkComponent, top, {editor: plain})
            waitForRendering(row)
            verify(!findChild(row, "remove").visible)
            const input = findChild(row, "sel-link-input")
            compare(input.width, 220)
            verify(input.activeFocus)
            keyClick("h")
            keyClick(Qt.Key_Return)
            compare(recorder.messages, ["SelLinkInput h", "SelLinkApply"])
            const linked = createTemporaryObject(linkComponent, top,
                                                 {editor: Kit.linkEditor(selection([element("shape", {link: {url: "https://x.y"}})]), "")})
            verify(findChild(linked, "remove").visible)
            verify(!Kit.linkEditor(selection([element("shape"), element("shape")]), ""))
        }
    }
}
