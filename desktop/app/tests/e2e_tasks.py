#!/usr/bin/env python3
"""varkel under a virtual X server, against the local board service: a task card on "Roadmap"
given a status from its status panel and a new tag made in its tag panel, both read back from
the service's document; and a link set on the seed rectangle from the selection toolbar, then a
link to the rectangle copied and read from the X clipboard.
Run by CTest inside xvfb-run with e2e.py's arguments; every wait polls for up to a minute."""
import json
import subprocess
import time
import unittest

from e2e import (FIRST_ROW, RECT, YELLOW, at_rest, board_service, commit_elements, screenshot, signed_in,
                 stored_entity, wait_shown)
from x_session import colour_box, wait_for

CARD = '4294967340'
CARD_BLUE = (0x4C, 0x6F, 0xFF)
# The seed project's dictionaries: "Done" among the statuses, "Design" the one tag; a new entry's
# colour.
DONE_GREEN = (0x22, 0xC5, 0x5E)
TODO_SLATE = (0x64, 0x74, 0x8B)
DESIGN_PURPLE = (0xA8, 0x55, 0xF7)
NEW_ENTRY_GREY = (0x94, 0xA3, 0xB8)
ADD_BLUE = (0x1F, 0x4F, 0xD6)

# The selection toolbar ends with a separator, then copy link, link, delete, lock, back and
# forward: 32 wide and 6 apart, the row ending 6 inside the frame. Centres of the controls are
# counted from the frame's last white column.
ICON, GAP = 32, 6


def from_right(bar_x1, controls):
    """The centre of the icon with `controls` icons after it in the bar's last group."""
    return bar_x1 - 4 - controls * (ICON + GAP) - ICON // 2


def card_control(bar_x1, controls):
    """The centre of the task card's control with `controls` of its controls after it, before
    the separator and the last group's six icons."""
    return from_right(bar_x1, 5) - ICON // 2 - GAP - 1 - GAP - ICON // 2 - controls * (ICON + GAP)


def records(service, entity):
    """The element's records as the service keeps them, each one's fields whole."""
    stored = json.loads(stored_entity(service, 'b-roadmap', entity) or 'null')
    if not stored:
        return {}
    return {kind: {**component.get('value', {}), **component.get('fields', {})}
            for kind, component in stored['components'].items()}


def bar_box(before, after, top):
    """The box (x0, y0, x1, y1) of the rows above `top` that turned white over more than 300
    pixels: the bar's panel, not the selection's small white handles."""
    width, _, old = before
    _, _, new = after
    x0, y0, x1, y1 = width, top, -1, -1
    for y in range(max(top - 160, 0), max(top - 2, 0)):
        row = slice(y * width * 3, (y + 1) * width * 3)
        old_row, new_row = old[row], new[row]
        turned = [x // 3 for x in range(0, width * 3, 3)
                  if new_row[x:x + 3] == b'\xff\xff\xff' and old_row[x:x + 3] != b'\xff\xff\xff']
        if len(turned) > 300:
            x0, y0, x1, y1 = min(x0, turned[0]), min(y0, y), max(x1, turned[-1]), max(y1, y)
    return (x0, y0, x1, y1) if x1 >= 0 else None


def toolbar(program, before, top):
    """The selection toolbar's frame above `top`, once it has stayed put for a while."""
    boxes = [None]

    def bar_at_rest():
        time.sleep(0.2)
        boxes.append(bar_box(before, screenshot(program.window), top))
        steady = len(boxes) > 4 and boxes[-4] == boxes[-3] == boxes[-2] == boxes[-1]
        return boxes[-1] if steady and boxes[-1] and boxes[-1][2] - boxes[-1][0] > 300 else None

    return wait_for(bar_at_rest, what='the selection toolbar')


def columns(shot, x0, x1):
    """The screenshot's columns x0 to x1 as a screenshot of their own."""
    width, height, rgb = shot
    return x1 - x0, height, b''.join(rgb[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(height))


def dot(program, colour, pixels=60, within=None):
    """The box of a panel's 12 × 12 dot in the colour, once drawn, looked for only between the
    columns `within` when given."""
    def found():
        shot = screenshot(program.window)
        x0 = within[0] if within else 0
        count, (bx0, by0, bx1, by1) = colour_box(columns(shot, *within) if within else shot, colour, step=1,
                                                 tolerance=2)
        return (bx0 + x0, by0, bx1 + x0, by1) if count > pixels else None

    return wait_for(found, what=f'the dot {colour}')


class TaskCardPanelsOnScreen(unittest.TestCase):
    """A task card clicked on "Roadmap": "Done" picked in its status panel, then a tag "Urgent"
    made in its tag panel, listed there and on the card."""

    def test_a_status_picked_and_a_new_tag_made_from_the_cards_panels(self):
        service = board_service(self, 'tc-panels')
        commit_elements(service, 'b-roadmap', {CARD: [{'type': 'task-card', 'title': 'Ship it', 'x': 100, 'y': 330,
                                                       'width': 340}]})
        program = signed_in(service, 'tc-panels', window_file='{"width": 1000, "height": 1000}')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW)
        before = at_rest(program)
        # The card's colour runs down its left edge, below the top panel's blue logo.
        width, height, rgb = before
        top = 150
        count, (sx0, sy0, sx1, sy1) = colour_box((width, height - top, rgb[top * width * 3:]), CARD_BLUE, step=1,
                                                 tolerance=4)
        self.assertGreater(count, 40, 'the card is not on the screen')
        sy0, sy1 = sy0 + top, sy1 + top
        program.click(sx0 + 100, (sy0 + sy1) // 2)
        bx0, by0, bx1, by1 = toolbar(program, before, sy0)
        screenshot(program.window, 'task-card-toolbar')
        middle = (by0 + by1) // 2

        # The card's controls before the separator: colour, status, dates, assignee and tags.
        tags_x, status_x = card_control(bx1, 0), card_control(bx1, 3)
        program.click(status_x, middle)
        dx0, dy0, dx1, dy1 = dot(program, DONE_GREEN)
        screenshot(program.window, 'task-card-status')
        program.click(dx1 + 40, (dy0 + dy1) // 2)

        wanted = {'status': 's-done', 'statusLabel': 'Done', 'statusColor': '#22C55E'}
        wait_for(lambda: all(records(service, CARD).get('task-card', {}).get(key) == value
                             for key, value in wanted.items()), what="the status in the service's document")

        # The status panel closed with the pick ("To do" gone; the card's chip is green now); the
        # tag panel under its own button.
        wait_for(lambda: colour_box(screenshot(program.window), TODO_SLATE, step=1, tolerance=2)[0] < 60,
                 what='the status panel closed')
        program.click(tags_x, middle)
        tx0, ty0, tx1, ty1 = dot(program, DESIGN_PURPLE)
        screenshot(program.window, 'task-card-tags')
        # "+ Добавить тег" under the tag's row, its text starting under the dot.
        shot = columns(screenshot(program.window), tx0 - 4, tx0 + 200)
        band = (shot[0], 60, shot[2][(ty1 + 1) * shot[0] * 3:(ty1 + 61) * shot[0] * 3])
        count, (_, ay0, _, ay1) = colour_box(band, ADD_BLUE, step=1, tolerance=40)
        self.assertGreater(count, 10, '"+ Добавить тег" is not under the tag')
        add_y = ty1 + 1 + (ay0 + ay1) // 2
        service.clear_requests()
        program.click(tx0 + 40, add_y)
        # The form takes the button's place: its name input above the colour grid, whose first
        # swatch, the form's colour, is framed. The input's placeholder may have pixels of the
        # swatch's grey too, so the swatch is the grey's bottom 16 rows.
        gx0, _, _, gy1 = dot(program, NEW_ENTRY_GREY, pixels=150, within=(tx0 - 4, tx0 + 220))
        gy0 = gy1 + 1 - 16
        program.click(gx0 + 60, gy0 - 2 - 6 - 14)
        program.wait_line('focus on new label tag')
        program.type('Urgent')
        program.key('Return')

        def requests(method, path):
            return [r for r in service.requests() if r['method'] == method and r['path'] == path]

        created = wait_for(lambda: requests('POST', '/projects/p-studio/tags'), what='the new tag sent')
        self.assertEqual(created[0]['body'], {'label': 'Urgent', 'color': '#94A3B8'})

        def on_card():
            tags = records(service, CARD).get('task-card', {}).get('tags') or []
            return [tag for tag in tags if tag.get('label') == 'Urgent']

        self.assertEqual(wait_for(on_card, what='the tag on the card')[0]['color'], '#94A3B8')
        # Listed under "Design" in its new colour, the panel still open (the card's new chip is
        # that colour too).
        nx0, ny0, _, _ = dot(program, NEW_ENTRY_GREY, within=(tx0 - 4, tx1 + 4))
        screenshot(program.window, 'task-card-new-tag')
        self.assertAlmostEqual(nx0, tx0, delta=2)
        self.assertGreater(ny0, ty1)
        self.assertEqual(program.close(), 0)


class LinkOnScreen(unittest.TestCase):
    """The seed rectangle given a link from the selection toolbar's link editor, then a link to
    the rectangle copied to the X clipboard."""

    def xclip_out(self):
        return subprocess.run(['xclip', '-o', '-selection', 'clipboard'], capture_output=True, text=True,
                              timeout=60).stdout

    def test_a_link_set_on_a_shape_and_a_link_to_it_copied(self):
        service = board_service(self, 'tc-link')
        program = signed_in(service, 'tc-link')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW)
        before = at_rest(program)
        _, (yx0, yy0, yx1, yy1) = colour_box(before, YELLOW, step=1, tolerance=2)
        program.click((yx0 + yx1) // 2, (yy0 + yy1) // 2)
        bx0, by0, bx1, by1 = toolbar(program, before, yy0)
        middle = (by0 + by1) // 2

        # The link editor's input takes the focus as it opens.
        program.click(from_right(bx1, 4), middle)
        program.wait_line('focus on sel-link-input')
        program.type('https://example.test/plan')
        program.key('Return')
        wait_for(lambda: 'https://example.test/plan' in json.dumps(records(service, RECT)), what='the link stored')

        subprocess.run(['xclip', '-selection', 'clipboard', '-i'], input='nothing yet', text=True, timeout=60)
        program.click(from_right(bx1, 5), middle)
        copied = wait_for(lambda: (lambda text: text if text != 'nothing yet' else None)(self.xclip_out()),
                          what='the copied link')
        self.assertRegex(copied, r'^https?://[^/]+/board/b-roadmap\?entity_id=' + RECT + '$')
        self.assertEqual(program.close(), 0)


if __name__ == '__main__':
    unittest.main()
