#!/usr/bin/env python3
"""varkel under a virtual X server, the board's tools and pickers: the icon popup opened from the
tool bar fetches its set's manifest once and its previews a few at a time, draws them, finds an
icon by its name and places it with a click on the board; the pen's settings reached through the
drawing tools' popup take a colour from the palette and show it chosen; a board opened is drawn in
the background colour the board menu marks; a connector bound to a rectangle keeps its end on the
rectangle's edge when the rectangle is resized by a corner handle, and the resize undone puts the
rectangle back filled where it stood; a sticker, and a frame with two stickers on it, dragged and
the drag undone are drawn where they stood, in the window and in another user's picture; the lines' popup draws the
curve's "～" and the animation list its emoji in colour, neither as a missing-glyph box; the table grid places a
table of the size under the pointer with one press; two shapes grouped and
ungrouped again from the selection toolbar; a flip card turned over by
its button while its text is being typed.
Run by CTest inside xvfb-run with the arguments of e2e.py, whose helpers it uses."""
import json
import math
import os
import time
import unittest

from e2e import ASSETS, BLUE, FIRST_ROW, GREEN, NOTE_BLUE, PINK, RECT, TAB_TOP, TEAL, WORK, YELLOW, Program, at_rest, \
    board_service, boris_cli, colour_box, commit_elements, picture_pixels, screenshot, session_cli, wait_for, wait_shown
from x_session import xdotool

# The tool bar: 12 from the left, centred down the board, 38 high buttons 2 apart in a panel of
# padding 6, a divider (1 high, 2 apart) after "select" and after "media".
TOOL_BAR_HEIGHT = 576
TOOL_X = 12 + 6 + 19


def tool_button(window_height, index, dividers_before):
    """The centre of the tool bar's index-th button (the view rounds halves up)."""
    top = TAB_TOP + math.floor((window_height - TAB_TOP - TOOL_BAR_HEIGHT) / 2 + 0.5) + 6
    return TOOL_X, top + index * 40 + dividers_before * 3 + 19


BLACK = (0, 0, 0)
ACCENT = (0x1F, 0x4F, 0xD6)
SWATCH_RED = (0xE0, 0x31, 0x31)
SWATCH_BORDER = (0xDD, 0xDD, 0xDD)
# What a popup may cover: right of the tool bar, left of the board's content.
POPUP_LEFT, POPUP_RIGHT = 72, 72 + 300


def popup_area(shot):
    """The strip of the screen where the tool popups open, as a shot of its own."""
    width, height, rgb = shot
    strip = b''.join(rgb[(y * width + POPUP_LEFT) * 3:(y * width + POPUP_RIGHT) * 3] for y in range(height))
    return POPUP_RIGHT - POPUP_LEFT, height, strip


def board_open(service, name):
    """Anna's program on "Roadmap", its messages in the log."""
    program = Program(name, service.base, window_file='{"width": 1280, "height": 720}',
                      log='warn,varkel::update=debug,varkel::desktop=trace')
    program.sign_in('anna@example.test', 'anna-dev-password')
    program.wait_line('board list: 2 boards')

    def tab_opened():
        """The list's first row clicked until its tab opens: the list may not be drawn yet. The
        screen as it was before the click is kept, to show what a wrong tab was opened from."""
        screenshot(program.window, name + '-list')
        program.click(*FIRST_ROW)
        end = time.monotonic() + 5
        while time.monotonic() < end:
            try:
                if program.session()['active'] == 1:
                    return True
            except (OSError, ValueError, KeyError):
                pass
            time.sleep(0.1)
        return False

    wait_for(tab_opened, what='the board tab')
    assert program.session()['boards'] == [{'id': 'b-roadmap', 'title': 'Roadmap'}], program.session()
    try:
        return program, wait_shown(program, YELLOW)[0][1]
    except AssertionError:
        screenshot(program.window, name + '-not-shown')
        raise


def board_records(service):
    """The records of each element of "Roadmap" as another process of Anna's reads them, from a
    snapshot at the service's head."""
    service.control('/boards/b-roadmap/snapshot', {})
    record = json.loads(session_cli(service, '--json', 'board', 'b-roadmap'))
    return [entity['components'] for entity in record['state']['entities']]


def records_of(service, kind):
    return [r for records in board_records(service) for r in records if r['type'] == kind]


def pixel(shot, x, y):
    width, _, rgb = shot
    return tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3])


class IconPicker(unittest.TestCase):
    """The "svg" tool's popup against the generated asset root."""

    def test_the_icon_popup_fetches_once_draws_its_previews_and_places_a_found_icon(self):
        service = board_service(self, 'icons')
        with open(os.path.join(ASSETS, 'assets/svg/manifest.json')) as file:
            names = json.load(file)
        self.assertGreater(len(names), 40)
        # The first previews answered slowly: the requests in flight can be counted meanwhile.
        for name in names[:40]:
            service.control('/delays', {'path': f'/assets/svg/{name}.svg', 'ms': 400})
        program, height = board_open(service, 'icons')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        service.clear_requests()

        program.click(*tool_button(height, 7, 1))
        peak = 0

        def all_slow_ones_answered():
            nonlocal peak
            log = [r for r in service.requests() if r['path'].startswith('/assets/svg/') and r['path'].endswith('.svg')]
            peak = max(peak, sum(1 for r in log if r['status'] is None))
            answered = {r['path'] for r in log if r['status'] == 200}
            return all(f'/assets/svg/{name}.svg' in answered for name in names[:40])

        wait_for(all_slow_ones_answered, 120, what='the first previews')
        manifests = [r for r in service.requests() if r['path'] == '/assets/svg/manifest.json']
        self.assertEqual([(r['method'], r['status']) for r in manifests], [('GET', 200)])
        self.assertEqual(peak, 8)
        # Taken in the manifest's order: eight start together and reach the service in any order
        # among themselves, then each answer lets the next one go.
        asked = [r['path'][len('/assets/svg/'):-len('.svg')] for r in service.requests()
                 if r['path'].startswith('/assets/svg/') and r['path'].endswith('.svg')]
        self.assertEqual(set(asked[:8]), set(names[:8]))
        for place, name in enumerate(asked[:40]):
            self.assertLess(abs(names.index(name) - place), 8, asked[:40])

        # The previews drawn: black glyphs in the popup.
        count, _ = wait_for(lambda: (lambda found: found if found[0] > 2000 else None)(
            colour_box(popup_area(screenshot(program.window, 'icon-popup')), BLACK, step=1, tolerance=8)),
                            what='the previews drawn')
        program.focus('svgSearch')
        program.type('star')

        def first_preview():
            """The top left corner of the first preview, once the search left few: the glyphs'
            rows are the black rows taller than the typed text's."""
            shot = popup_area(screenshot(program.window))
            if not 100 < colour_box(shot, BLACK, step=1, tolerance=8)[0] < count / 3:
                return None
            width, height, rgb = shot
            rows = [y for y in range(height) if colour_box((width, 1, rgb[y * width * 3:(y + 1) * width * 3]), BLACK,
                                                           step=1, tolerance=8)[0]]
            runs = []
            for y in rows:
                if runs and y == runs[-1][-1] + 1:
                    runs[-1].append(y)
                else:
                    runs.append([y])
            glyphs = next(run for run in runs if len(run) >= 20)
            band = (width, len(glyphs), rgb[glyphs[0] * width * 3:(glyphs[-1] + 1) * width * 3])
            return colour_box(band, BLACK, step=1, tolerance=8)[1][0], glyphs[0]

        x0, y0 = wait_for(first_preview, what='the previews of "star"')
        screenshot(program.window, 'icon-popup-star')
        # "star" comes first in the manifest among the names holding it: the first cell.
        program.click(POPUP_LEFT + x0 + 12, y0 + 12)
        program.wait_line('message SvgPlace "star"')
        # The popup closed, the board under the pointer: a click there places the icon.
        at = (700, 500)
        before = screenshot(program.window)
        program.click(*at)

        icons = wait_for(lambda: records_of(service, 'svg.icon'), what='the svg.icon record')
        self.assertEqual([(icon['icon'], icon['atlas']) for icon in icons], [('star', '/assets/svg/icons.atlas')])

        def drawn():
            shot = screenshot(program.window)
            around = [(x, y) for x in range(at[0] - 30, at[0] + 30) for y in range(at[1] - 30, at[1] + 30)]
            dark = sum(1 for x, y in around if max(pixel(shot, x, y)) < 80)
            return dark > 300 and dark > 10 * sum(1 for x, y in around if max(pixel(before, x, y)) < 80)

        wait_for(drawn, what='the star on the board')
        screenshot(program.window, 'icon-placed')

        # Opened again, the popup shows the manifest it has: no second request.
        program.click(*tool_button(height, 7, 1))
        wait_for(lambda: program.text().count('message ToolButton "svg"') == 2, what='the second opening')
        wait_for(lambda: colour_box(popup_area(screenshot(program.window)), BLACK, step=1, tolerance=8)[0] > 100,
                 what='the popup again')
        self.assertEqual(len([r for r in service.requests() if r['path'] == '/assets/svg/manifest.json']), 1)
        self.assertEqual(program.close(), 0)


class PenPopup(unittest.TestCase):
    """The drawing tools' popup from the tool bar, the pen chosen in it, and a colour from the pen's
    palette."""

    def test_the_red_swatch_sets_the_pen_colour_and_shows_it_chosen(self):
        service = board_service(self, 'pen')
        program, height = board_open(service, 'pen')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())

        program.click(*tool_button(height, 9, 2))
        # The drawing tools' list: the pen chosen in it shows its settings beside it.
        program.focus('draw pen')
        program.key('space')
        program.wait_line('message DrawToolPick "pen"')

        def swatch():
            shot = screenshot(program.window)
            count, box = colour_box(shot, SWATCH_RED, step=1, tolerance=0)
            return (shot, box) if count >= 18 * 18 else None

        shot, (rx0, ry0, rx1, ry1) = wait_for(swatch, what="the pen's palette")
        self.assertEqual(pixel(shot, rx0 - 1, (ry0 + ry1) // 2), SWATCH_BORDER)
        program.click((rx0 + rx1) // 2, (ry0 + ry1) // 2)
        program.wait_line('message SetColor "#e03131"')

        def ringed():
            # The border 2 wide in the accent, the colour inside it.
            shot, middle = screenshot(program.window), (ry0 + ry1) // 2
            return pixel(shot, rx0 - 1, middle) == ACCENT and pixel(shot, rx0 + 1, middle) == SWATCH_RED

        wait_for(ringed, what='the red swatch chosen')
        screenshot(program.window, 'pen-red-chosen')
        self.assertEqual(program.close(), 0)


class BoardBackground(unittest.TestCase):
    """A board whose record names no colour of its own choice, opened with the menu's default."""

    def test_a_board_opened_is_drawn_in_the_colour_the_background_menu_marks(self):
        service = board_service(self, 'background')
        program, _ = board_open(service, 'background')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        # The board right of the shapes, grid lines and all: the most frequent colour there is
        # the background. The menu marks "White" until another colour is chosen.
        width, height, _ = shot = at_rest(program)
        counts = {}
        for y in range(height // 2, height - 80, 3):
            for x in range(width // 2 + 200, width - 80, 3):
                colour = pixel(shot, x, y)
                counts[colour] = counts.get(colour, 0) + 1
        self.assertEqual(max(counts, key=counts.get), (0xFF, 0xFF, 0xFF))
        self.assertEqual(program.close(), 0)


CONNECTOR_RED = (0xDC, 0x26, 0x26)


def top_end(shot):
    """The connector's upper end on the screen: the middle of its topmost row of red pixels."""
    width, height, _ = shot
    for y in range(height):
        xs = [x for x in range(width) if pixel(shot, x, y) == CONNECTOR_RED]
        if xs:
            return sum(xs) / len(xs), y
    return None


class ConnectorResized(unittest.TestCase):
    """The seed's 240 x 120 rectangle at (100, 80) with a red connector bound to a point of its
    lower edge on the screen (its local +y side, "top"), three quarters along; the rectangle
    dragged larger by its lower right handle."""

    def test_a_bound_end_stays_on_the_edge_through_a_corner_resize(self):
        service = board_service(self, 'resize')
        commit_elements(service, 'b-roadmap', {'4294967330': [
            {'type': 'line', 'startX': 160, 'startY': 140, 'endX': 160, 'endY': 420, 'color': '#DC2626',
             'thickness': 6},
            {'type': 'line.binding',
             'start': {'target': int(RECT), 'anchor': 'fixedPoint', 'side': 'top', 'local': [60, 60]}}]})
        program, _ = board_open(service, 'resize')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        wait_shown(program, CONNECTOR_RED, pixels=100)

        def on_edge(sized, what):
            """Once the rectangle has the size asked for, the connector's end on its lower edge,
            three quarters along."""
            def drawn():
                shot = at_rest(program)
                _, box = colour_box(shot, YELLOW, step=1, tolerance=2)
                return (shot, box) if sized(box) else None

            try:
                shot, box = wait_for(drawn, what=what)
            except AssertionError:
                screenshot(program.window, 'resize-' + what.replace(' ', '-') + '-not-shown')
                raise
            x0, _, x1, y1 = box
            x, y = top_end(shot)
            screenshot(program.window, 'resize-' + what.replace(' ', '-'))
            self.assertAlmostEqual(x, x0 + 0.75 * (x1 + 1 - x0), delta=6, msg=what)
            # The rectangle is drawn over the connector: the end shows just below its border.
            self.assertAlmostEqual(y, y1 + 4, delta=6, msg=what)
            return box

        first = on_edge(lambda box: True, 'the board shown')
        grown = corner_resized(program, first)
        on_edge(grown, 'the resize')
        self.assertEqual(program.close(), 0)


def corner_resized(program, box):
    """The seed's rectangle, drawn in `box` (238 across at the view's zoom), selected and dragged
    larger by its lower right handle: 100 right and 80 down on the board. What tells a box of
    the rectangle so resized."""
    x0, y0, x1, y1 = box
    zoom = (x1 + 1 - x0) / 238
    # Selected: its frame, handles and toolbar change the picture.
    before = screenshot(program.window)
    program.click((x0 + x1) // 2, (y0 + y1) // 2)
    wait_for(lambda: screenshot(program.window) != before, what='the rectangle selected')
    at_rest(program)
    corner = (x1 + 2, y1 + 2)
    target = (int(corner[0] + 100 * zoom), int(corner[1] + 80 * zoom))
    xdotool('mousemove', '--window', program.window, str(corner[0]), str(corner[1]))
    xdotool('mousedown', '--window', program.window, '1')
    for k in range(1, 11):
        xdotool('mousemove', '--window', program.window, str(corner[0] + (target[0] - corner[0]) * k // 10),
                str(corner[1] + (target[1] - corner[1]) * k // 10))
        time.sleep(0.05)
    xdotool('mouseup', '--window', program.window, '1')
    return lambda box: box[2] - box[0] > x1 - x0 + 50 * zoom and box[3] - box[1] > y1 - y0 + 40 * zoom


class RectangleResizeUndone(unittest.TestCase):
    """The seed's yellow rectangle resized by its lower right handle, then Ctrl+Z."""

    def test_the_undo_puts_the_rectangle_back_with_its_fill(self):
        service = board_service(self, 'resize-undo')
        program, _ = board_open(service, 'resize-undo')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())

        def yellow_box(accept, what):
            """The rectangle's fill once its box passes `accept`."""
            def drawn():
                count, box = colour_box(at_rest(program), YELLOW, step=1, tolerance=2)
                return box if count and accept(box) else None

            try:
                return wait_for(drawn, what=what)
            except AssertionError:
                screenshot(program.window, 'resize-undo-' + what.replace(' ', '-') + '-not-shown')
                raise

        first = yellow_box(lambda box: True, 'the board shown')
        yellow_box(corner_resized(program, first), 'the resize')
        program.key('ctrl+z')
        # Filled again, in the place and size it had: the selection's frame and handles are
        # drawn over its edge, so a pixel's difference is allowed.
        same = lambda box: all(abs(a - b) <= 1 for a, b in zip(box, first))
        yellow_box(same, 'the rectangle as it was')
        self.assertEqual(program.close(), 0)


def sticker(x, y, colour):
    """A sticker's one record as another client writes it: placed by its own x and y, with no
    "transform" record beside it."""
    return [{'type': 'sticker', 'x': x, 'y': y, 'width': 100, 'height': 112.5, 'color': colour, 'text': ''}]


class MoveUndone(unittest.TestCase):
    """Elements placed by their own records dragged 120 to the right, then Ctrl+Z: each is drawn
    where it stood before the drag, in the window and in another user's picture of the board."""

    def drag_undone(self, name, elements, colours, grip):
        """The elements committed, the first colour's box dragged from the point `grip` gives for
        it, and the drag undone."""
        service = board_service(self, name)
        commit_elements(service, 'b-roadmap', elements)
        boris_cli(service, 'login', 'boris@example.test')
        picture = os.path.join(WORK, name + '-boris.png')

        def boxes(shot):
            """Each colour's box, None for one hardly on the picture."""
            found = [colour_box(shot, colour, step=1, tolerance=2) for colour in colours]
            return [box if count > 100 else None for count, box in found]

        def boris_sees():
            boris_cli(service, 'open', 'b-roadmap', '--png', picture)
            return boxes(picture_pixels(picture))

        theirs = boris_sees()
        self.assertNotIn(None, theirs)
        program, _ = board_open(service, name)
        self.addCleanup(lambda: program.process.poll() is not None or program.close())

        def shown(accept, what):
            def drawn():
                found = boxes(at_rest(program))
                return found if None not in found and accept(found) else None

            try:
                return wait_for(drawn, what=what)
            except AssertionError:
                screenshot(program.window, name + '-' + what.replace(' ', '-') + '-not-shown')
                raise

        first = shown(lambda found: True, 'the board shown')
        # Pressed and dragged at once: a press soon after a click on a sticker opens its text.
        x, y = grip(first[0])
        xdotool('mousemove', '--window', program.window, str(x), str(y))
        xdotool('mousedown', '--window', program.window, '1')
        for k in range(1, 11):
            xdotool('mousemove', '--window', program.window, str(x + 12 * k), str(y))
            time.sleep(0.05)
        xdotool('mouseup', '--window', program.window, '1')
        # Every box went along, the whole way; the selection's frame and handles are drawn over
        # their edges, so a pixel's difference is allowed.
        near = lambda found, dx: all(abs(a - b - d) <= 1 for box, was in zip(found, first)
                                     for a, b, d in zip(box, was, (dx, 0, dx, 0)))
        shown(lambda found: near(found, 120), 'the drag')
        program.key('ctrl+z')
        shown(lambda found: near(found, 0), 'the elements as they stood')
        wait_for(lambda: boris_sees() == theirs, what="the elements as they stood in Boris's picture")
        self.assertEqual(program.close(), 0)

    def test_a_sticker_dragged_and_undone_is_drawn_where_it_stood(self):
        self.drag_undone('sticker-undo', {'4294967320': sticker(100, 300, '#A0D8FF')}, [NOTE_BLUE],
                         lambda box: ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2))

    def test_a_frame_dragged_with_two_stickers_on_it_and_undone_is_drawn_where_it_stood(self):
        # Below the seed's shapes, with room on the right to be dragged into; both stickers wholly
        # on the frame (each record places its centre). The frame is taken by its body below them.
        self.drag_undone('frame-undo', {
            '4294967321': [{'type': 'frame', 'x': 250, 'y': 620, 'width': 400, 'height': 300, 'fillColor': '#14B8A6',
                            'strokeColor': '#14B8A6', 'title': ''}],
            '4294967322': sticker(130, 550, '#F472B6'),
            '4294967323': sticker(310, 640, '#86EFAC')}, [TEAL, PINK, GREEN],
            lambda box: ((box[0] + box[2]) // 2, box[3] - 10))


SELECTED = (0xE7, 0xF0, 0xFF)


def dark_box(shot, box, darkest=160):
    """The box of the pixels inside `box` darker than `darkest` in every channel, or None."""
    x0, y0, x1, y1 = box
    dark = [(x, y) for x in range(x0, x1) for y in range(y0, y1) if max(pixel(shot, x, y)) < darkest]
    if not dark:
        return None
    return min(x for x, _ in dark), min(y for _, y in dark), max(x for x, _ in dark), max(y for _, y in dark)


def chosen_button(shot):
    """The top left corner of the chosen button: the first row with 30 pixels of its colour in a
    row, where the button starts."""
    width, height, rgb = shot
    run = bytes(SELECTED) * 30
    for y in range(height):
        at = rgb.find(run, y * width * 3, (y + 1) * width * 3)
        while at >= 0 and (at - y * width * 3) % 3:
            at = rgb.find(run, at + 1, (y + 1) * width * 3)
        if at >= 0:
            return (at - y * width * 3) // 3, y
    return None


def ink_bands(shot, top):
    """The boxes (x0, y0, x1, y1) of the ink in each band of rows from `top` down that holds
    pixels unlike the popup's white, bands less than 8 rows apart joined."""
    width, height, _ = shot
    bands = []
    for y in range(top, height):
        inked = [x for x in range(width) if min(pixel(shot, x, y)) < 200]
        if not inked:
            continue
        if bands and y < bands[-1][3] + 8:
            band = bands[-1]
            band[0], band[2], band[3] = min(band[0], inked[0]), max(band[2], inked[-1]), y
        else:
            bands.append([inked[0], y, inked[-1], y])
    return bands


def box_shaped(shot, box):
    """Whether the ink in the box is the missing-glyph box: a frame inked all round, empty inside."""
    x0, y0, x1, y1 = box

    def ink(x, y):
        return min(pixel(shot, x, y)) < 200

    edge = [(x, y) for x in range(x0, x1 + 1) for y in (y0, y1)] + [(x, y) for y in range(y0, y1 + 1) for x in (x0, x1)]
    inside = [(x, y) for x in range(x0 + 2, x1 - 1) for y in range(y0 + 2, y1 - 1)]
    return (sum(ink(*p) for p in edge) > 0.8 * len(edge)
            and sum(ink(*p) for p in inside) < 0.2 * max(1, len(inside)))


class PopupGlyphs(unittest.TestCase):
    """The symbols and emoji of the tool popups in the fonts the window falls back on."""

    def test_the_curves_glyph_and_the_animation_emoji_are_drawn(self):
        service = board_service(self, 'glyphs')
        program, height = board_open(service, 'glyphs')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())

        program.click(*tool_button(height, 2, 1))
        program.wait_line('message ToolButton "line"')

        def line_popup():
            shot = popup_area(screenshot(program.window, 'line-popup'))
            corner = chosen_button(shot)
            return (shot, corner) if corner else None

        # The four kinds side by side, 36 wide and 4 apart, the first ("—") the chosen one: the
        # glyphs of the other three in the label's grey.
        shot, (x0, y0) = wait_for(line_popup, what="the lines' popup")
        glyphs = [dark_box(shot, (x0 + 40 * k + 2, y0 + 2, x0 + 40 * k + 34, y0 + 34)) for k in (1, 2, 3)]
        self.assertTrue(all(glyphs), glyphs)
        # A tilde is a wave much wider than high; the missing-glyph box is higher than wide.
        gx0, gy0, gx1, gy1 = glyphs[2]
        self.assertGreater(gx1 - gx0, 2 * (gy1 - gy0), glyphs[2])

        program.click(*tool_button(height, 10, 2))
        program.wait_line('message ToolButton "animation"')

        def five_emoji():
            width, height, rgb = popup_area(screenshot(program.window, 'animation-popup'))
            column = b''.join(rgb[y * width * 3:(y * width + 40) * 3] for y in range(height))
            # The column the emoji take at the list's left, from below the top panel down to
            shot = (40, height, column)
            # the window's bottom; the board's lines and edges cross the whole column.
            bands = [band for band in ink_bands(shot, TAB_TOP + 60) if band[2] - band[0] < 30]
            return (shot, bands) if len(bands) == 5 else None

        # Five rows, each with its emoji one under the other, none of them the box.
        shot, bands = wait_for(five_emoji, what='five emoji')
        self.assertFalse([band for band in bands if box_shaped(shot, band)], bands)
        self.assertEqual(program.close(), 0)


# The table grid's cells as the size under the pointer lights them.
GRID_LIT = (0xE7, 0xF0, 0xFF)
GRID_PITCH = 19
BELOW_TOP_PANEL = 100


class TableGrid(unittest.TestCase):
    """The table tool's popup: the grid lights the size under the pointer and a press on a cell
    places a table of that size at once, at the view's centre."""

    def test_a_press_on_the_grid_places_a_table_of_its_size(self):
        service = board_service(self, 'table')
        program, height = board_open(service, 'table')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())

        def lit(name=None):
            """The lit cells' box in the popup's strip below the top panel (the tab strip holds
            their colour too), in window coordinates."""
            width, height, rgb = popup_area(screenshot(program.window, name))
            found = colour_box((width, height - BELOW_TOP_PANEL, rgb[BELOW_TOP_PANEL * width * 3:]), GRID_LIT, step=1,
                               tolerance=0)
            x0, y0, x1, y1 = found[1]
            return (POPUP_LEFT + x0, BELOW_TOP_PANEL + y0, POPUP_LEFT + x1, BELOW_TOP_PANEL + y1) \
                if found[0] > 9 * 150 else None

        def spans(box, cells):
            """The box holds that many cells side by side: each 16 square inside a border of 1 with
            rounded corners, 19 apart."""
            return box is not None and abs(box[2] - box[0] - ((cells - 1) * GRID_PITCH + 12)) <= 2

        program.click(*tool_button(height, 6, 1))
        # 3 × 3 lit at first.
        x0, y0, x1, y1 = wait_for(lambda: lit('table-grid'), what='the size grid')
        self.assertTrue(spans((x0, y0, x1, y1), 3) and spans((y0, x0, y1, x1), 3), (x0, y0, x1, y1))
        row3_col4 = (x0 + 3 * GRID_PITCH + 7, y0 + 2 * GRID_PITCH + 7)
        xdotool('mousemove', '--window', program.window, *map(str, row3_col4))
        program.wait_line('message TableGridHover')
        wait_for(lambda: (lambda box: spans(box, 4) and spans((box[1], box[0], box[3], box[2]), 3))(lit()),
                 what='3 × 4 lit')
        screenshot(program.window, 'table-grid-3x4')
        program.click(*row3_col4)
        program.wait_line('message PlaceTable')

        # No further press on the board: the grid's press placed it.
        tables = wait_for(lambda: records_of(service, 'table.meta'), what='the table in the document')
        self.assertEqual([(table['rows'], table['cols']) for table in tables], [(3, 4)])
        self.assertEqual(len(records_of(service, 'table.cell')), 12)
        screenshot(program.window, 'table-placed')
        self.assertEqual(program.close(), 0)


def new_bar(before, after):
    """The box of the longest band of rows that turned white over 200 pixels or more: a bar that
    came, above or below what was selected."""
    width, height, old = before
    new = after[2]
    band, best = [], []
    for y in range(TAB_TOP, height):
        row = slice(y * width * 3, (y + 1) * width * 3)
        old_row, new_row = old[row], new[row]
        xs = [x // 3 for x in range(0, width * 3, 3)
              if new_row[x:x + 3] == b'\xff\xff\xff' and old_row[x:x + 3] != b'\xff\xff\xff'] \
            if old_row != new_row else []
        band = band + [(y, xs[0], xs[-1])] if len(xs) >= 200 else []
        best = band if len(band) > len(best) else best
    if not best:
        return None
    return min(x0 for _, x0, _ in best), best[0][0], max(x1 for _, _, x1 in best), best[-1][0]


def bar_at_rest(program, before, unlike=None):
    """The selection toolbar's box once two screenshots in a row show it alike (and unlike the
    one given)."""
    boxes = [None]

    def at_rest():
        boxes.append(new_bar(before, screenshot(program.window)))
        return boxes[-1] if boxes[-1] and boxes[-1] == boxes[-2] and boxes[-1] != unlike else None

    return wait_for(at_rest, what='the selection toolbar')


def last_control(bar):
    """The centre of the bar's last control: 32 wide, its row ending 6 inside the bar's frame."""
    x0, y0, x1, y1 = bar
    return x1 - 4 - 16, (y0 + y1) // 2


class ToolbarGroup(unittest.TestCase):
    """The seed's two shapes selected, grouped from the selection toolbar, and the group, alone
    in the selection, ungrouped from it again."""

    def test_two_shapes_grouped_and_ungrouped_from_the_bar(self):
        service = board_service(self, 'group')
        program, _ = board_open(service, 'group')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        before = at_rest(program)
        _, yellow = colour_box(before, YELLOW, step=1, tolerance=2)
        _, blue = colour_box(before, BLUE, step=1, tolerance=2)
        program.click((yellow[0] + yellow[2]) // 2, (yellow[1] + yellow[3]) // 2)
        alone = bar_at_rest(program, before)
        xdotool('mousemove', '--window', program.window, str((blue[0] + blue[2]) // 2), str((blue[1] + blue[3]) // 2),
                'keydown', 'shift', 'click', '1', 'keyup', 'shift')

        # Both selected: the bar ends with "Сгруппировать".
        pair = bar_at_rest(program, before, unlike=alone)
        screenshot(program.window, 'group-pair')
        program.click(*last_control(pair))
        program.wait_line('message SelGroup')
        groups = wait_for(lambda: records_of(service, 'group.members'), what='the group in the document')
        self.assertEqual(len(groups[0]['members']), 2)

        # The group alone: the bar ends with "Разгруппировать".
        grouped = bar_at_rest(program, before, unlike=pair)
        screenshot(program.window, 'group-made')
        program.click(*last_control(grouped))
        program.wait_line('message SelUngroup')
        wait_for(lambda: not records_of(service, 'group.members'), what='the group gone from the document')
        self.assertEqual(records_of(service, 'group.member'), [])
        self.assertEqual(program.close(), 0)


FLIP_FRONT = (0xF1, 0xF8, 0xD4)
FLIP_BACK = (0xE8, 0xE1, 0xFF)


class FlipCardButton(unittest.TestCase):
    """A flip card placed from the cards popup opens in text editing; a press on its button,
    its text still edited, turns it over."""

    def test_the_button_flips_the_card_being_typed_on(self):
        service = board_service(self, 'flip')
        program, height = board_open(service, 'flip')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        width = screenshot(program.window)[0]

        def zoom():
            """The view's zoom, from the seed rectangle's 240 wide fill."""
            _, (x0, _, x1, _) = colour_box(screenshot(program.window), YELLOW, step=1, tolerance=2)
            return (x1 + 1 - x0) / 240

        # Zoomed out until a card 420 high fits the board with room to spare.
        program.focus('zoomOut')
        while 420 * zoom() > 0.7 * (height - TAB_TOP):
            was = zoom()
            program.key('space')
            wait_for(lambda: zoom() < was - 0.01, what='the view zoomed out')

        program.click(*tool_button(height, 12, 2))
        program.focus('cards flip-card')
        program.key('space')
        program.wait_line('message ToolButton "flip-card"')
        program.click(width // 2 + 150, TAB_TOP + (height - TAB_TOP) // 2)
        count, (x0, y0, x1, y1) = wait_for(lambda: (lambda found: found if found[0] > 5000 else None)(
            colour_box(screenshot(program.window), FLIP_FRONT, step=1, tolerance=2)), what='the card')
        program.type('Hi')
        wait_for(lambda: records_of(service, 'flip-card'), what='the card in the document')
        screenshot(program.window, 'flip-front')

        # The button's centre lies 168.75 of the card's 420 below its centre.
        program.click((x0 + x1) // 2, round(y0 + (y1 - y0) * (210 + 168.75) / 420))
        wait_for(lambda: [c['activeSide'] for c in records_of(service, 'flip-card')] == ['back'],
                 what='the card turned over in the document')
        card = records_of(service, 'flip-card')[0]
        self.assertEqual(card['front']['blocks'][0]['spans'][0]['text'], 'Hi')
        wait_for(lambda: colour_box(screenshot(program.window), FLIP_BACK, step=1, tolerance=2)[0] > count // 2,
                 what='the back on the screen')
        screenshot(program.window, 'flip-back')
        self.assertEqual(program.close(), 0)


if __name__ == '__main__':
    unittest.main()
