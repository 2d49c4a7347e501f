import QtQuick
import QtTest
import Varkel

// The shared controls: their looks by pixel, and what they send through the shell.
Item {
    id: top
    width: 800
    height: 600

    Component {
        id: modalButton
        ModalButton { label: "Создать"; tag: "CreateSubmit" }
    }
    Component {
        id: modalCard
        Rectangle {
            width: 800
            height: 600
            color: "#737373"
            MouseArea {
                anchors.fill: parent
                onPressed: Shell.send("ShareClose")
            }
            ModalCard {
                objectName: "card"
                anchors.centerIn: parent
                title: "Поделиться"
                subtitle: "Пригласите участников"
                closeTag: "ShareClose"
                Text { text: "Тело"; height: 60 }
            }
        }
    }
    Component {
        id: menu
        Column {
            width: 240
            MenuFlyoutItem { objectName: "flyout"; label: "Сортировка"; key: "sort"; open: true }
            MenuRadioItem { objectName: "radio"; label: "По имени"; selected: true; tag: "BoardsView"; payload: "list" }
            MenuCheckItem { objectName: "check"; label: "Сетка"; checked: false; tag: "GridTypeSet"; payload: "none" }
            MenuDivider {}
            MenuIconItem { objectName: "icon"; label: "Скачать" }
            MenuActionItem { objectName: "action"; label: "Экспорт"; tag: "ExportPng" }
        }
    }
    Component {
        id: checkRows
        Column {
            width: 240
            MenuCheckItem { objectName: "on"; label: "Сетка"; checked: true }
            MenuCheckItem { objectName: "off"; label: "Сетка"; checked: false }
        }
    }
    Component {
        id: withTip
        WithTip {
            KitButton {
                objectName: "button"
                width: 40
                height: 30
            }
        }
    }
    Component {
        id: positioned
        Item {
            width: 300
            height: 200
            Positioned {
                objectName: "layer"
                Rectangle { objectName: "child"; width: 10; height: 10 }
            }
        }
    }
    Component {
        id: iconButton
        TbIconButton { iconName: "fill"; tag: "Undo"; active: true }
    }
    Component {
        id: panel
        Panel { width: 120; height: 80 }
    }
    Component {
        id: pickList
        LightPickList { width: 200 }
    }
    ListModel {
        id: pickRows
    }
    Component {
        id: markup
        Column {
            MenuActionItem { objectName: "row"; label: "<b>x</b>" }
            ModalCard { objectName: "card"; title: "<b>x</b>" }
            Text { objectName: "plain13"; text: "<b>x</b>"; textFormat: Text.PlainText; font.family: "Roboto"; font.pixelSize: 13 }
            Text { objectName: "plain20"; text: "<b>x</b>"; textFormat: Text.PlainText; font.family: "Roboto"; font.pixelSize: 20; font.bold: true }
        }
    }

    TestCase {
        name: "Kit"
        when: windowShown

        function init() {
            recorder.clear()
        }

        // The colour of one pixel of an item, as "#rrggbb".
        function pixel(item, x, y) {
            const image = grabImage(item)
            const c = image.pixel(x, y)
            return Qt.rgba(c.r, c.g, c.b, 1).toString()
        }

        function test_a_disabled_primary_button_is_grey_and_deaf() {
            const button = createTemporaryObject(modalButton, top, {primary: true, enabled: false})
            waitForRendering(button)
            compare(pixel(button, 3, button.height / 2), "#b5b5b5")
            mouseClick(button)
            compare(recorder.messages, [])
            button.enabled = true
            waitForRendering(button)
            compare(pixel(button, 3, button.height / 2), "#1a1a1a")
            mouseClick(button)
            compare(recorder.messages, ["CreateSubmit"])
        }

        function test_a_disabled_secondary_button_looks_enabled_and_is_deaf() {
            const button = createTemporaryObject(modalButton, top, {primary: false, enabled: false})
            waitForRendering(button)
            compare(pixel(button, 0, button.height / 2), "#e2e2e2", "its border")
            compare(pixel(button, 4, button.height / 2), "#ffffff")
            mouseClick(button)
            compare(recorder.messages, [])
        }

        function test_a_press_on_the_card_is_kept_from_the_backdrop() {
            const layer = createTemporaryObject(modalCard, top)
            const card = findChild(layer, "card")
            compare(card.width, 480)
            // The card's padding, then its body's background beside the text.
            mousePress(card, 10, 10)
            mouseRelease(card, 10, 10)
            mousePress(card, 400, card.height - 30)
            mouseRelease(card, 400, card.height - 30)
            compare(recorder.messages, ["Tick", "Tick"])
            recorder.clear()
            mouseClick(layer, 5, 5)
            compare(recorder.messages, ["ShareClose"], "the backdrop closes")
            recorder.clear()
            mouseClick(findChild(card, "close"))
            compare(recorder.messages, ["ShareClose"])
        }

        function test_checked_and_unchecked_rows_line_up() {
            const rows = createTemporaryObject(checkRows, top)
            const on = findChild(findChild(rows, "on"), "label")
            const off = findChild(findChild(rows, "off"), "label")
            verify(on.mapToItem(rows, 0, 0).x > 15)
            compare(on.mapToItem(rows, 0, 0).x, off.mapToItem(rows, 0, 0).x)
        }

        function test_entering_rows_opens_and_closes_sub_menus_as_a_desktop_menu() {
            const rows = createTemporaryObject(menu, top)
            for (const name of ["flyout", "radio", "check"]) {
                const row = findChild(rows, name)
                mouseMove(row, row.width / 2, row.height / 2)
                wait(0)
            }
            tryCompare(recorder, "messages", ["MenuFlyout sort", "MenuFlyout none"])
            const icon = findChild(rows, "icon")
            mouseMove(icon, icon.width / 2, icon.height / 2)
            tryCompare(recorder, "messages", ["MenuFlyout sort", "MenuFlyout none", "MenuFlyout none"])
            recorder.clear()
            mouseClick(findChild(rows, "radio"))
            mouseClick(findChild(rows, "action"))
            compare(recorder.messages, ["BoardsView list", "ExportPng"])
        }

        function test_an_empty_tip_makes_no_tooltip() {
            const wrap = createTemporaryObject(withTip, top, {tip: ""})
            compare(wrap.width, 40)
            compare(findChild(wrap, "tip"), null)
            const tipped = createTemporaryObject(withTip, top, {tip: "Удалить", x: 100, y: 100})
            const tip = findChild(tipped, "tip")
            verify(tip !== null)
            verify(!tip.visible)
            mouseMove(tipped, 20, 15)
            tryVerify(() => tip.visible)
            compare(tip.contentItem.text, "Удалить")
            compare(tip.contentItem.textFormat, Text.PlainText)
        }

        function test_positioned_at_the_origin_is_the_layers_top_left() {
            const layer = createTemporaryObject(positioned, top)
            const child = findChild(layer, "child")
            compare(child.mapToItem(layer, 0, 0), Qt.point(0, 0))
            findChild(layer, "layer").leftPadding = 30
            findChild(layer, "layer").topPadding = 12
            compare(child.mapToItem(layer, 0, 0), Qt.point(30, 12))
            compare(findChild(layer, "layer").width, 300)
        }

        function test_an_active_tool_bar_icon_is_accented_on_the_selected_background() {
            const button = createTemporaryObject(iconButton, top)
            waitForRendering(button)
            compare(button.tip, "Заливка")
            compare(pixel(button, button.width / 2, button.height / 2), "#1f4fd6")
            compare(pixel(button, 3, button.height / 2), "#e7f0ff")
            button.active = false
            waitForRendering(button)
            compare(pixel(button, button.width / 2, button.height / 2), "#444444")
            mouseClick(button)
            compare(recorder.messages, ["Undo"])
        }

        function test_a_panel_has_its_border() {
            const frame = createTemporaryObject(panel, top, {x: 40, y: 40})
            waitForRendering(frame)
            compare(pixel(frame, frame.width / 2, 0), "#e6e6e6")
            compare(pixel(frame, frame.width / 2, frame.height / 2), "#ffffff")
        }

        function test_markup_in_a_callers_string_is_shown_as_typed() {
            const column = createTemporaryObject(markup, top)
            const row = findChild(column, "row")
            compare(row.contentItem.contentWidth, findChild(column, "plain13").contentWidth)
            compare(findChild(findChild(column, "card"), "title").contentWidth, findChild(column, "plain20").contentWidth)
        }

        // The home screen's lists take arrays of {id, name}; a list model reads the same.
        function test_a_pick_lists_rows_read_their_names_whatever_the_model() {
            const arrays = [{id: "private", name: "Приватная"}, {id: "public", name: "Публичная"}]
            pickRows.clear()
            pickRows.append([{id: "p1", name: "Studio"}, {id: "p2", name: "Q3"}])
            for (const [model, names] of [[arrays, ["Приватная", "Публичная"]], [pickRows, ["Studio", "Q3"]]]) {
                const pick = createTemporaryObject(pickList, top, {model: model, chosen: names[1]})
                pick.popup.open()
                const rows = pick.popup.contentItem
                tryCompare(rows, "count", names.length)
                waitForRendering(rows)
                for (let i = 0; i < names.length; ++i) {
                    const row = rows.itemAtIndex(i)
                    compare(row.contentItem.text, names[i])
                    verify(row.contentItem.contentWidth > 0)
                    // The chosen one in the accent colour, the others in the normal one.
                    compare(row.contentItem.color, Qt.color(i === 1 ? "#1f4fd6" : "#444444"))
                }
                pick.popup.close()
            }
        }

        function test_kit_helpers() {
            compare(Kit.colorFromHex("##1F4FD6"), Qt.color("#1f4fd6"))
            compare(Kit.tbTip("delete"), "Удалить")
            compare(Kit.tbTip("check"), "")
            compare(Kit.tbTip("no-such-icon"), "")
            compare(Kit.fontLabel("noto-sans"), "Noto Sans")
            compare(Kit.upper("ß"), "SS")
            compare(Kit.lower("ДОСКА"), "доска")
        }
    }
}
