#!/usr/bin/env python3
"""The board screen's panels and board menu under a virtual X server, against the local board
service: who is on the board in the presence dropdown while another user watches it, the shared
countdown at the top centre below the top panel, the settings menu and the objects list with its
kind icons under their buttons; a tool popup closed by Escape and by a press on the board, and a
menu by a press; the view panned by a middle-button drag; every pick list's rows read their
labels; a shape's custom colour picker whole at the bottom of a small window; the board renamed
in the top panel, a refused rename's notice, a PNG export into a path typed in the save dialog
with its passing notice, and privacy mode hiding a note's text.
Every wait for another process polls for up to a minute: the machine may be busy.
Run by CTest inside xvfb-run with e2e.py's arguments."""
import json
import os
import unittest

from e2e import (BLUE, FIRST_ROW, GREEN, ROOT, TAB_TOP, WORK, YELLOW, at_rest, board_service, boris_watching,
                 commit_elements, screenshot, shape, signed_in, toolbar_at_rest, wait_shown)
from e2e_tools import tool_button
from x_session import colour_box, wait_for, xdotool

WHITE = (0xFF, 0xFF, 0xFF)
BADGE = (0x1F, 0x4F, 0xD6)
START = (0x7C, 0x3A, 0xED)
MENU_DIVIDER = (0xEC, 0xEC, 0xEC)
SAVED_FILL = (0xEC, 0xFD, 0xF5)
FAILED_FILL = (0xFE, 0xF2, 0xF2)
NOTE = (0xA0, 0xD8, 0xFF)

# The top panel of a title box 80 wide (any title of up to seven letters): the title, and the
# icon buttons 42 apart from the objects list's, 175 right of the box; each 32 wide, centred 32
# below the board's top. Their menus hang 58 below it, level with their button.
TITLE_BOX = 80
TITLE = (190, TAB_TOP + 32)
OBJECTS, SETTINGS, TIMER = 0, 1, 3
MENU_TOP = TAB_TOP + 58


def top_button(index):
    return TITLE_BOX + 175 + 42 * index + 16, TAB_TOP + 32


def white_runs(shot, top, bottom, shortest=100):
    """The runs of pure white at least `shortest` long in the rows from top to bottom, each
    (first x, last x) with the rows showing it: a panel's inside between its borders."""
    width, _, rgb = shot
    runs = {}
    for y in range(top, bottom):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        start = None
        for x in range(width + 1):
            white = x < width and row[3 * x] == 255 and row[3 * x + 1] == 255 and row[3 * x + 2] == 255
            if white and start is None:
                start = x
            elif not white and start is not None:
                if x - start >= shortest:
                    runs.setdefault((start, x - 1), []).append(y)
                start = None
    return runs


def panel_box(shot, top, bottom, left=None, right=None):
    """The white panel whose inside starts at `left` or ends at `right` (±1), seen whole on at
    least five rows: its width with its two border columns and the first and last of those
    rows, or None."""
    found = [(len(rows), x1 - x0 + 3, rows[0], rows[-1]) for (x0, x1), rows in white_runs(shot, top, bottom).items()
             if len(rows) >= 5 and (left is None or abs(x0 - left) <= 1) and (right is None or abs(x1 - right) <= 1)]
    # The rows past the rounded corners show the whole inside; those in the corners less.
    return max(found)[1:] if found else None


def panel_at(shot, top, bottom, left=None, right=None):
    """The width of that panel, or None."""
    box = panel_box(shot, top, bottom, left, right)
    return box[0] if box else None


def region(shot, x0, y0, x1, y1):
    """The screenshot's rectangle from (x0, y0) to (x1, y1), excluded, as a shot of its own."""
    width, _, rgb = shot
    return x1 - x0, y1 - y0, b''.join(rgb[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1))


class BoardPanelsOnScreen(unittest.TestCase):
    """Anna's "Roadmap" open while Boris watches it: the presence dropdown, the countdown, the
    settings menu and the objects list, each under its button."""

    def test_presence_dropdown_countdown_settings_menu_and_objects_list(self):
        service = board_service(self, 'panels')
        watcher = boris_watching(service, {'display_name': 'Boris'})
        self.addCleanup(watcher.wait)
        self.addCleanup(watcher.terminate)
        program = signed_in(service, 'panels')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        shot = wait_shown(program, YELLOW, BLUE)[0]
        width = shot[0]

        # The count badge in the presence pill at the top right; pressed, the dropdown opens under
        # the right-hand group, 12 from the window's edge, one row and avatar for each of the two.
        def badge():
            count, box = colour_box(region(screenshot(program.window), width - 400, TAB_TOP, width, TAB_TOP + 60),
                                    BADGE, step=1, tolerance=4)
            return box if count > 100 else None

        bx0, by0, bx1, by1 = wait_for(badge, what='the count badge')
        program.click(width - 400 + (bx0 + bx1) // 2, TAB_TOP + (by0 + by1) // 2)

        def dropdown():
            shot = screenshot(program.window)
            # Two avatars of 28 on the badge's blue, one above the other.
            count, (_, y0, _, y1) = colour_box(region(shot, width - 260, TAB_TOP + 60, width, TAB_TOP + 300), BADGE,
                                               step=1, tolerance=4)
            wide = panel_at(shot, TAB_TOP + 60, TAB_TOP + 300, right=width - 12 - 2)
            return wide if count > 2 * 300 and y1 - y0 > 2 * 28 else None

        self.assertEqual(wait_for(dropdown, what='the presence dropdown with both users'), 240)
        screenshot(program.window, 'panels-presence')
        program.click(width - 400 + (bx0 + bx1) // 2, TAB_TOP + (by0 + by1) // 2)
        wait_for(lambda: panel_at(screenshot(program.window), TAB_TOP + 60, TAB_TOP + 300, right=width - 14) is None,
                 what='the dropdown closed')

        # The stopwatch: the countdown panel centred at the top, its start button in its row. At
        # its place 12 below the board's top it would hide the undo pill: it shows below the top
        # panel, 46 high at 10, 4 apart.
        program.click(*top_button(TIMER))

        def countdown():
            shot = screenshot(program.window)
            count, (x0, y0, x1, y1) = colour_box(region(shot, 0, TAB_TOP, width, TAB_TOP + 130), START, step=1,
                                                 tolerance=4)
            if count < 500:
                return None
            # The panel's rows above the button, white past its rounded corners, centred on the window.
            for (px0, px1), rows in white_runs(shot, TAB_TOP + y0 - 4, TAB_TOP + y0 - 1, shortest=200).items():
                if len(rows) >= 2 and abs((px0 + px1) / 2 - (width - 1) / 2) <= 1.5 and px0 < x0 and x1 < px1:
                    return (x0, y0, x1, y1)
            return None

        x0, y0, x1, y1 = wait_for(countdown, what='the countdown at the top centre')
        screenshot(program.window, 'panels-countdown')
        # The round start button, 32 across, in the 44-high panel.
        self.assertAlmostEqual(x1 + 1 - x0, 32, delta=2)
        self.assertAlmostEqual((y0 + y1) / 2, 10 + 46 + 4 + 22, delta=2)
        program.click(*top_button(TIMER))

        # The gear: the settings menu, 238 wide, its left edge level with the gear's.
        program.click(*top_button(SETTINGS))
        left = TITLE_BOX + 175 + 42
        self.assertEqual(left, 297)
        wide = wait_for(lambda: panel_at(screenshot(program.window), MENU_TOP, MENU_TOP + 400, left=left + 1),
                        what='the settings menu')
        screenshot(program.window, 'panels-settings')
        self.assertEqual(wide, 238)

        # The objects list beside it instead, 300 wide at the title box + 175: the board's three
        # shapes in rows over its 360-high list, not the empty board's line.
        program.click(*top_button(SETTINGS))
        wait_for(lambda: panel_at(screenshot(program.window), MENU_TOP, MENU_TOP + 400, left=left + 1) is None,
                 what='the settings menu closed')
        before_list = at_rest(program)
        program.click(*top_button(OBJECTS))
        wide, first, last = wait_for(lambda: panel_box(screenshot(program.window), MENU_TOP, MENU_TOP + 500,
                                                       left=TITLE_BOX + 175 + 1), what='the objects list')
        shot = screenshot(program.window, 'panels-objects')
        self.assertEqual(wide, 300)
        self.assertGreater(last - first, 360)
        # Each row is the kind's icon, 16 across, 16 inside the list's edge, then 10 apart the label.
        left = TITLE_BOX + 175 + 16
        rows = text_lines(before_list, shot, (left + 26, MENU_TOP + 30, left + 120, MENU_TOP + 160))
        self.assertEqual(len(rows), 3, rows)
        for y0, y1 in rows:
            self.assertGreater(dark(shot, (left, y0 - 3, left + 15, y1 + 3)), 8, (y0, y1))
            self.assertEqual(dark(shot, (left + 18, y0 - 3, left + 24, y1 + 3)), 0, (y0, y1))
        self.assertEqual(program.close(), 0)


class PopupsClosedOnScreen(unittest.TestCase):
    """The board screen's popups and menus close on Escape and on a press on the board, not only
    through their own buttons."""

    def test_escape_and_a_press_on_the_board_close_them(self):
        service = board_service(self, 'popups-closed')
        program = signed_in(service, 'popups-closed')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        _, height, _ = wait_shown(program, YELLOW, BLUE)[0]
        # An empty place on the board, right of the rectangle and below the circle.
        empty = (1000, 520)

        def strip():
            """What lies right of the tool bar, below the top panel, where a tool's popup opens."""
            return region(screenshot(program.window), 62, TAB_TOP + 100, 300, height)

        # The board there without a popup: a white board has white runs of its own, so the
        # popup is told by the change it makes.
        bare = region(at_rest(program), 62, TAB_TOP + 100, 300, height)

        def tool_popup():
            return strip() != bare

        sticker = tool_button(height, 11, 2)
        program.click(*sticker)
        wait_for(tool_popup, what='the sticker popup')
        program.key('Escape')
        wait_for(lambda: not tool_popup(), what='the sticker popup closed by Escape')

        program.click(*sticker)
        wait_for(tool_popup, what='the sticker popup again')
        screenshot(program.window, 'popups-sticker')
        # The press places a note, and the popup goes.
        program.click(*empty)
        wait_for(lambda: not tool_popup(), what='the sticker popup closed by the press')
        screenshot(program.window, 'popups-note-placed')

        program.click(*top_button(SETTINGS))
        left = TITLE_BOX + 175 + 42

        def settings_menu():
            return panel_at(screenshot(program.window), MENU_TOP, MENU_TOP + 400, left=left + 1)

        wait_for(settings_menu, what='the settings menu')
        # Between the rectangle and the note.
        program.click(760, 480)
        wait_for(lambda: not settings_menu(), what='the settings menu closed by the press')
        self.assertEqual(program.close(), 0)


class PannedByHand(unittest.TestCase):
    """A drag with the middle button moves the view, whatever lies under the pointer."""

    def test_a_middle_button_drag_from_a_shape_pans_the_view(self):
        service = board_service(self, 'middle-pan')
        program = signed_in(service, 'middle-pan')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)
        shot = at_rest(program)
        rectangle, circle = colour_box(shot, YELLOW)[1], colour_box(shot, BLUE)[1]

        # Pressed on the rectangle, dragged 150 to the right and 60 down in steps.
        x, y = (rectangle[0] + rectangle[2]) // 2, (rectangle[1] + rectangle[3]) // 2
        xdotool('mousemove', '--window', program.window, str(x), str(y))
        xdotool('mousedown', '--window', program.window, '2')
        for step in range(1, 11):
            xdotool('mousemove', '--window', program.window, str(x + 15 * step), str(y + 6 * step))
        xdotool('mouseup', '--window', program.window, '2')

        def panned():
            _, now_rectangle, now_circle = wait_shown(program, YELLOW, BLUE)
            # Both by the drag (the circle's right is cut by the window's edge); the colour boxes
            # are sampled every second pixel.
            expected = [v + d for v, d in zip(rectangle + circle[:2], (150, 60) * 3)]
            return all(abs(a - b) <= 2 for a, b in zip(now_rectangle + now_circle[:2], expected))

        wait_for(panned, what='both shapes moved with the view')
        screenshot(program.window, 'middle-panned')
        self.assertEqual(program.close(), 0)


TEXT_COLOURS = ((0x44, 0x44, 0x44), (0x1F, 0x4F, 0xD6))


def text_lines(before, after, box):
    """The lines of text in the box that came with the second screenshot, in the normal grey or
    the accent blue, each (first y, last y)."""
    width, _, old = before
    new = after[2]
    x0, y0, x1, y1 = box

    def gained(x, y):
        at = (y * width + x) * 3
        pixel = new[at:at + 3]
        return pixel != old[at:at + 3] and any(all(abs(a - b) <= 24 for a, b in zip(pixel, text))
                                               for text in TEXT_COLOURS)

    lines = []
    for y in range(y0, y1 + 1):
        if any(gained(x, y) for x in range(x0, x1 + 1)):
            # A glyph's rows in the exact colour may be a few apart; the rows of a list are more.
            if lines and y - lines[-1][1] <= 6:
                lines[-1] = (lines[-1][0], y)
            else:
                lines.append((y, y))
    return lines


def dark(shot, box):
    """How many pixels of the box are dark grey or darker."""
    width, _, rgb = shot
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
               if max(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 170)


def changed_box(before, after):
    """The box of the pixels that differ between two screenshots, or None."""
    width, height, a = before
    b = after[2]
    rows = [y for y in range(height) if a[y * width * 3:(y + 1) * width * 3] != b[y * width * 3:(y + 1) * width * 3]]
    if not rows:
        return None
    columns = [x for x in range(width) if any(a[(y * width + x) * 3:(y * width + x) * 3 + 3] !=
                                               b[(y * width + x) * 3:(y * width + x) * 3 + 3] for y in rows[::2])]
    return (columns[0], rows[0], columns[-1], rows[-1]) if columns else None


def pick_list_lines(program, name):
    """Opens the named pick list from the keyboard and reads its rows: the lines of text in the
    list that opened, once it is drawn at rest; then closes it again."""
    program.focus(name)
    # The pointer out of the way, over the empty bottom of the sidebar, and everything it lit out.
    xdotool('mousemove', '--window', program.window, '20', '500')
    before = at_rest(program)
    program.key('space')
    shots = [before]

    def opened():
        shots.append(screenshot(program.window))
        box = changed_box(before, shots[-1])
        return box if box and shots[-1] == shots[-2] else None

    box = wait_for(opened, what=f'the list of {name}')
    screenshot(program.window, 'pick-' + name)
    program.key('Escape')
    wait_for(lambda: changed_box(before, screenshot(program.window)) is None, what=f'the list of {name} closed')
    return text_lines(before, shots[-1], box)


class PickListsOnScreen(unittest.TestCase):
    """Every pick list shows its choices: the share dialog's roles and link access, the boards
    section's order and project filter and the new board's project and visibility."""

    def test_every_pick_lists_rows_read_their_labels(self):
        service = board_service(self, 'pick-lists')
        program = signed_in(service, 'pick-lists')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)
        program.focus('shareButton')
        program.key('space')
        # The owner's lists: "Просмотр" and "Редактор"; the link's "Нет доступа" too.
        self.assertEqual(len(pick_list_lines(program, 'inviteRole')), 2)
        self.assertEqual(len(pick_list_lines(program, 'linkAccess')), 3)
        program.focus('close')
        program.key('space')

        program.focus('tab0')
        program.key('space')
        wait_for(lambda: program.session()['active'] == 0, what='the Home tab')
        program.focus('nav-boards')
        program.key('space')
        self.assertEqual(len(pick_list_lines(program, 'boardSort')), 3)
        # "Все доски" and Anna's projects.
        projects = len(pick_list_lines(program, 'boardFilter')) - 1
        self.assertGreaterEqual(projects, 1)
        program.focus('createBoardButton')
        program.key('space')
        self.assertEqual(len(pick_list_lines(program, 'createBoardProject')), projects)
        self.assertEqual(len(pick_list_lines(program, 'createBoardVisibility')), 2)
        self.assertEqual(program.close(), 0)


HUE_RED = (0xFF, 0x00, 0x00)
PICKED = (0xFF, 0x00, 0xAA)


class ColourPickerOnScreen(unittest.TestCase):
    """A shape in the lower half of a 1024 × 768 window: its fill popup's custom colour picker
    opens whole, its hue bar, hexadecimal field and apply button on the window, and a colour
    typed into the field fills the shape."""

    def test_the_custom_colour_picker_opens_whole_over_a_shape_at_the_bottom(self):
        service = board_service(self, 'picker-bottom')
        commit_elements(service, 'b-roadmap', {'4294967341': [json.loads(shape('rect', [260, 700], '#86EFAC',
                                                                               size=[240, 120]))]})
        program = signed_in(service, 'picker-bottom', window_file='{"width": 1024, "height": 768}')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE, GREEN)
        before = at_rest(program)
        width, height, _ = before
        _, (gx0, gy0, gx1, gy1) = colour_box(before, GREEN, step=1, tolerance=2)
        self.assertGreater(gy0, TAB_TOP + (height - TAB_TOP) // 2)
        program.click((gx0 + gx1) // 2, (gy0 + gy1) // 2)

        bx0, by0, bx1, by1 = toolbar_at_rest(program, before, gy0)
        # "Заливка", the ninth control from the bar's right end (as over any shape with text).
        program.click(bx1 - 4 - 6 * 32 - 5 * 6 - 6 - 1 - 6 - 16, (by0 + by1) // 2)
        # #2196F3 opens the palette's second row; the "+" is under it past the caption.
        _, (cx0, _, _, cy1) = wait_for(lambda: (lambda found: found if found[0] > 200 else None)(
            colour_box(screenshot(program.window), (0x21, 0x96, 0xF3), step=1, tolerance=2)), what='the fill popup')
        program.click(cx0 - 1 + 11, cy1 + 1 + 8 + 17 + 8 + 11)

        # The hue bar whole (red at both ends, 190 apart), and under it the preview, the field and
        # the apply button, 30 high, with the panel's padding above the window's bottom edge.
        def hue_bar():
            count, box = colour_box(screenshot(program.window), HUE_RED, step=1, tolerance=2)
            return box if count > 40 and box[2] - box[0] > 180 else None

        hx0, hy0, hx1, hy1 = wait_for(hue_bar, what='the whole hue bar')
        screenshot(program.window, 'picker-bottom')
        self.assertAlmostEqual(hx1 + 1 - hx0, 190, delta=2)
        self.assertLessEqual(hy1 + 1 + 8 + 30 + 10, height - 8 + 1)
        # The square above the bar: 140 high under the palette, the caption and the custom row.
        self.assertGreaterEqual(hy0 - 8 - 140, TAB_TOP + 8)

        # The field beside the preview takes a colour; Enter applies it to the shape.
        program.click(hx0 + 30 + 6 + 55, hy1 + 1 + 8 + 15)
        program.key('ctrl+a')
        program.type('#FF00AA')
        program.key('Return')
        wait_for(lambda: colour_box(screenshot(program.window), PICKED, tolerance=2)[0] > 2000, what='the typed fill')
        self.assertEqual(program.close(), 0)


CANNED_PNG = os.path.join(ROOT, 'tools/board-service/canned/board.png')
NOTE_ID = '4294967340'


class BoardMenuOnScreen(unittest.TestCase):
    """The board renamed in the top panel, once refused; its PNG export into a typed path; privacy
    mode over Boris's note."""

    def test_rename_a_refused_rename_export_and_privacy_mode(self):
        service = board_service(self, 'board-menu')
        commit_elements(service, 'b-roadmap', {NOTE_ID: [{'type': 'sticker', 'x': 700, 'y': 200, 'color': '#A0D8FF',
                                                          'text': 'Secret plan', 'authorUserId': 'u-boris'}]})
        program = signed_in(service, 'board-menu')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE, NOTE)

        def patches():
            return [(r['status'], r.get('body')) for r in service.requests()
                    if r['method'] == 'PATCH' and r['path'] == '/boards/b-roadmap']

        def rename(title):
            program.click(*TITLE)
            wait_for(lambda: program.lines('focus on')[-1:] == ['titleInput'], what='the title field')
            program.key('ctrl+a')
            program.type(title)
            program.key('Return')

        # Titles of seven letters keep the title box, and so the menus' places.
        rename('Plan Q3')
        wait_for(patches, what='the rename sent')
        self.assertEqual(patches(), [(200, {'title': 'Plan Q3'})])

        service.fault('/boards/b-roadmap', 403, method='PATCH')
        rename('Plan Q4')
        program.wait_line('rename failed:')
        # Refused before its body is read: the service logs none.
        self.assertEqual([status for status, _ in patches()], [200, 403])
        wait_for(lambda: colour_box(screenshot(program.window), FAILED_FILL, tolerance=2)[0] > 1000,
                 what='the failure notice')
        screenshot(program.window, 'board-menu-refused')

        def menu_rows():
            """The settings menu's two dividers: the rows of its switches lie between them, the
            exports below the second."""
            program.click(*top_button(SETTINGS))
            left = TITLE_BOX + 175 + 42
            wait_for(lambda: panel_at(screenshot(program.window), MENU_TOP, MENU_TOP + 400, left=left + 1),
                     what='the settings menu')
            width, height, rgb = screenshot(program.window)
            def pixel(x, y):
                return tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3])

            # Inside the menu the column of its left padding is white.
            x = left + 30
            dividers = [y for y in range(MENU_TOP, MENU_TOP + 400)
                        if pixel(left + 3, y) == WHITE and all(abs(a - b) <= 1 for a, b in zip(pixel(x, y), MENU_DIVIDER))]
            self.assertEqual(len(dividers), 2, dividers)
            first, second = dividers
            row = (second - first - 4) / 2
            return x, second, row

        # "Сохранить как PNG", the first row under the second divider; Qt's save dialog typed into.
        x, second, row = menu_rows()
        out = os.path.join(WORK, 'board-menu-export.png')
        if os.path.exists(out):
            os.remove(out)
        program.click(x, round(second + 2 + row / 2))
        dialog = wait_for(lambda: xdotool('search', '--name', '^Сохранить$'), what='the save dialog').split()[0]
        xdotool('windowfocus', '--sync', dialog)
        xdotool('key', '--window', dialog, 'ctrl+a')
        xdotool('type', '--window', dialog, '--delay', '20', out)
        xdotool('key', '--window', dialog, 'Return')
        wait_for(lambda: os.path.exists(out) and os.path.getsize(out) == os.path.getsize(CANNED_PNG),
                 what='the exported file')
        with open(out, 'rb') as exported, open(CANNED_PNG, 'rb') as canned:
            self.assertEqual(exported.read(), canned.read())
        exports = [r for r in service.requests() if r['path'] == '/boards/b-roadmap/export/image']
        self.assertEqual([r['query'].get('format') for r in exports], ['png'])
        # "Сохранено: …" in green, gone on its own after its four seconds.
        wait_for(lambda: colour_box(screenshot(program.window), SAVED_FILL, tolerance=2)[0] > 1000,
                 what='the saved notice')
        screenshot(program.window, 'board-menu-saved')
        wait_for(lambda: colour_box(screenshot(program.window), SAVED_FILL, tolerance=2)[0] < 100,
                 what='the saved notice gone')

        # Privacy mode: the note stays, its text does not. The note is the board's rightmost element,
        # below the panels.
        def note_text():
            width, height, _ = shot = screenshot(program.window)
            board = region(shot, width // 2, TAB_TOP + 60, width, height)
            count, (x0, y0, x1, y1) = colour_box(board, NOTE, step=1, tolerance=4)
            if count < 2000:
                return None
            _, _, rgb = region(board, x0, y0, x1 + 1, y1 + 1)
            return sum(1 for i in range(0, len(rgb), 3) if max(rgb[i:i + 3]) < 96)

        self.assertGreater(wait_for(note_text, what="the note's text"), 500)
        x, second, row = menu_rows()
        program.click(x, round(second - 1 - row / 2))
        wait_for(lambda: note_text() == 0, what="the note's text hidden")
        screenshot(program.window, 'board-menu-privacy')
        self.assertEqual(program.close(), 0)


if __name__ == '__main__':
    unittest.main()
