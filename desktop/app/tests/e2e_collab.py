#!/usr/bin/env python3
"""varkel under a virtual X server, working together on a board with other users' varkel-session
watches: the shared countdown started in the window and seen by a watcher, another user's paused
countdown of a newer revision shown in the window, a voting started on two selected shapes and a
summon carrying the window's camera; then media: a picture picked in Qt's file dialog uploaded and
placed, and a video address submitted in the embed editor, which closes.
Every wait for another process polls for up to a minute: the machine may be busy.
Run by CTest inside xvfb-run with e2e.py's arguments."""
import json
import os
import subprocess
import threading
import unittest

from e2e import (BLUE, ELLIPSE, FIRST_ROW, PURPLE, RECT, SESSION_CLI, TAB_TOP, WHITE, WORK, YELLOW, board_head,
                 board_service, screenshot, signed_in, wait_shown)
from x_session import colour_box, wait_for, xdotool

# The top panel's icon buttons, level with each other, for the seed board's title "Roadmap".
TOP_ICONS_Y = TAB_TOP + 33
SUMMON_BUTTON = (355, TOP_ICONS_Y)
TIMER_BUTTON = (397, TOP_ICONS_Y)
VOTE_BUTTON = (439, TOP_ICONS_Y)
# The summon menu under its button: a point of its top padding, and its first row, "Притянуть
# всех ко мне".
SUMMON_MENU_TOP = (339 + 120, TAB_TOP + 58 + 3)
SUMMON_EVERYBODY = (339 + 100, TAB_TOP + 58 + 6 + 15)

# The countdown's panel at the top centre, 44 high: its round buttons and chips, the time, the
# stop square and the start or pause button.
TIMER_TOP = TAB_TOP + 12
LAVENDER = (0xED, 0xE9, 0xFE)
TIME_INK = (0x1E, 0x29, 0x3B)
STOP_INK = (0x47, 0x55, 0x69)
# Left of the countdown's widest panel and right of the top-left panels, and left of the
# right-hand group.
TIMER_BAND_X = (560, 1280)


def crop(shot, x0, y0, x1, y1):
    width, _, rgb = shot
    return x1 - x0, y1 - y0, b''.join(rgb[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1))


def pixel(shot, x, y):
    width, _, rgb = shot
    return tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3])


def timer_band(shot):
    return crop(shot, TIMER_BAND_X[0], TIMER_TOP, TIMER_BAND_X[1], TIMER_TOP + 44)


def lavender_controls(shot):
    """The countdown's lavender buttons and chips from left to right, each as its columns (x0, x1)
    on the screen: a column belongs to one if any of its pixels is lavender. (The progress behind
    them is lighter, but its rounded end blends into narrow runs of lavender.)"""
    width, height, rgb = timer_band(shot)
    runs = []
    for x in range(width):
        lit = any(all(abs(rgb[(y * width + x) * 3 + c] - LAVENDER[c]) <= 2 for c in range(3)) for y in range(height))
        if lit and runs and runs[-1][1] >= x - 2:
            runs[-1][1] = x
        elif lit:
            runs.append([x, x])
    return [(x0 + TIMER_BAND_X[0], x1 + TIMER_BAND_X[0]) for x0, x1 in runs if x1 - x0 >= 20]


def timer_shown(shot):
    """The countdown's state as its controls show it: "stopped" (round − and + about the time,
    no stop square), "paused" (the same with the stop square) or "running" (the chips right of
    the time, and the stop square); None while no panel is there."""
    band = timer_band(shot)
    if colour_box(band, PURPLE, step=1, tolerance=2)[0] < 400:
        return None
    count, (x0, _, x1, _) = colour_box(band, TIME_INK, step=1, tolerance=10)
    controls = lavender_controls(shot)
    if count < 100 or not controls:
        return None
    stop = colour_box(band, STOP_INK, step=1, tolerance=4)[0] > 80
    if controls[0][1] < TIMER_BAND_X[0] + x0:
        return 'paused' if stop else 'stopped'
    return 'running' if stop and controls[0][0] > TIMER_BAND_X[0] + x1 else None


class Watcher:
    """varkel-session watch b-roadmap as one of the seed's other users, its printed lines kept as
    they come; with a preview, that user's preview is sent to the board."""

    def __init__(self, service, user, preview=None):
        self.env = dict(os.environ, VARKEL_API=service.base, VARKEL_TOKEN_STORE='file',
                        VARKEL_SESSION_FILE=os.path.join(service.data + '-' + user, 'session.json'),
                        VARKEL_PASSWORD=user + '-dev-password', VARKEL_LOG='error')
        subprocess.run(['rm', '-rf', service.data + '-' + user], check=True)
        subprocess.run([SESSION_CLI, 'login', user + '@example.test'], env=self.env, capture_output=True, check=True,
                       timeout=120)
        args = [SESSION_CLI, 'watch', 'b-roadmap'] + (['--preview', json.dumps(preview)] if preview else [])
        self.process = subprocess.Popen(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            try:
                self.lines.append(json.loads(line))
            except ValueError:
                pass

    def previews(self, key):
        """The previews of the window's user (Anna) that carry the key, in the order they came."""
        found = []
        for line in list(self.lines):
            presence = line.get('presence') if isinstance(line, dict) else None
            payload = presence.get('payload') if isinstance(presence, dict) else None
            if isinstance(payload, dict) and presence.get('user_id') == 'u-anna' and key in payload:
                found.append(payload[key])
        return found

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)
        self.reader.join(timeout=60)
        self.process.stdout.close()


class WorkingTogether(unittest.TestCase):
    """Anna's window on "Roadmap" with Boris watching: her countdown reaches him, Chen's paused one
    of a newer revision reaches her screen, her voting on both seed shapes reaches the service and
    her summon reaches Boris with her camera."""

    def test_countdown_voting_and_summon_with_other_users(self):
        service = board_service(self, 'collab')
        boris = Watcher(service, 'boris')
        self.addCleanup(boris.stop)
        program = signed_in(service, 'collab', window_file='{"width": 1600, "height": 900}')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        program.click(*FIRST_ROW)
        _, yellow, blue = wait_shown(program, YELLOW, BLUE)

        # The timer button opens the countdown, stopped; "3 мин" is its fifth lavender control
        # after − and + and the 10 and 5 minute chips; then the start.
        program.click(*TIMER_BUTTON)
        wait_for(lambda: timer_shown(screenshot(program.window)) == 'stopped', what='the stopped countdown')
        runs = lavender_controls(screenshot(program.window, 'collab-timer-stopped'))
        self.assertEqual(len(runs), 5, runs)
        program.click((runs[4][0] + runs[4][1]) // 2, TIMER_TOP + 22)
        wait_for(lambda: any(
            t.get('durationSec') == 180 for t in boris.previews('timer')), what='the 3 minute countdown shared')
        start = colour_box(timer_band(screenshot(program.window)), PURPLE, step=1, tolerance=2)[1]
        program.click(TIMER_BAND_X[0] + (start[0] + start[2]) // 2, TIMER_TOP + 22)
        running = wait_for(lambda: [t for t in boris.previews('timer') if t.get('status') == 'running'],
                           what='the running countdown seen by the watcher')[-1]
        self.assertEqual(running['durationSec'], 180)
        self.assertIsInstance(running['endsAt'], (int, float))
        wait_for(lambda: timer_shown(screenshot(program.window)) == 'running', what='the running countdown')
        screenshot(program.window, 'collab-timer-running')

        # Chen pauses it with a newer revision: the window shows the paused countdown.
        paused = {'status': 'paused', 'durationSec': 180, 'remainingSec': 100, 'endsAt': None,
                  'rev': running['rev'] + 1000, 'byId': 'chen-e2e'}
        chen = Watcher(service, 'chen', {'timer': paused})
        self.addCleanup(chen.stop)
        wait_for(lambda: timer_shown(screenshot(program.window)) == 'paused', what='the paused countdown')
        screenshot(program.window, 'collab-timer-paused')

        # Both seed shapes selected, a voting started on them from the setup dialog: its start
        # button is the lowest purple below the countdown ("Да" of the anonymity is above it).
        program.click((yellow[0] + yellow[2]) // 2, (yellow[1] + yellow[3]) // 2)
        xdotool('keydown', '--window', program.window, 'shift')
        program.click((blue[0] + blue[2]) // 2, (blue[1] + blue[3]) // 2)
        xdotool('keyup', '--window', program.window, 'shift')
        service.clear_requests()
        program.click(*VOTE_BUTTON)

        def start_button():
            shot = screenshot(program.window)
            width, height, _ = shot
            count, (_, _, _, bottom) = colour_box(crop(shot, 0, TIMER_TOP + 60, width, height), PURPLE, step=1,
                                                  tolerance=2)
            if count < 1000:
                return None
            top = TIMER_TOP + 60 + bottom - 20
            _, (x0, y0, x1, y1) = colour_box(crop(shot, 0, top, width, height), PURPLE, step=1, tolerance=2)
            # Purple, and so wide, only once the dialog counts both shapes.
            return ((x0 + x1) // 2, top + (y0 + y1) // 2) if x1 - x0 > 120 else None

        program.click(*wait_for(start_button, what='the voting setup with its start button'))
        screenshot(program.window, 'collab-voting-started')

        def voting_posted():
            return [r for r in service.requests() if r['method'] == 'POST' and r['path'] == '/boards/b-roadmap/voting']

        body = wait_for(voting_posted, what='the voting started')[0]['body']
        self.assertEqual(sorted(body['candidateIds']), sorted([RECT, ELLIPSE]))

        # The summon menu's "everybody": Boris is sent the window's camera, the one saved at the end.
        program.click(*SUMMON_BUTTON)
        wait_for(lambda: pixel(screenshot(program.window), *SUMMON_MENU_TOP) == WHITE, what='the summon menu')
        program.click(*SUMMON_EVERYBODY)
        summon = wait_for(lambda: boris.previews('summon'), what='the summon seen by the watcher')[-1]
        self.assertIsNone(summon['target'])
        service.clear_requests()
        self.assertEqual(program.close(), 0)
        view = [r for r in service.requests() if r['path'] == '/boards/b-roadmap/view' and r['method'] == 'POST']
        self.assertEqual(len(view), 1, view)
        for key in ('x', 'y', 'zoom'):
            self.assertAlmostEqual(summon[key], view[0]['body'][key], places=3, msg=key)


# The media button down the tool bar of a 1280 × 720 window, and its popup's rows beside it, 32
# apart and centred on the button: "Image" first, "Встроить ссылку" last; each row's right half
# is the popup's white.
MEDIA_BUTTON = (37, 440)
IMAGE_ROW = (72 + 10 + 150, MEDIA_BUTTON[1] - 80)
EMBED_ROW = (IMAGE_ROW[0], MEDIA_BUTTON[1] + 80)
CYAN = (0x00, 0xFF, 0xFF)
# A point of the tab strip, and its grey under a dialog's backdrop of black at 45 %.
TAB_STRIP = (16, 3)
TAB_STRIP_GREY = (0xF5, 0xF5, 0xF5)
DIMMED_TAB_STRIP = (0x87, 0x87, 0x87)


# A dialog's primary button while it can be pressed.
PRIMARY = (0x1A, 0x1A, 0x1A)
# The upload's progress banner, near black over the board.
BANNER = (0x2A, 0x2A, 0x2D)


class MediaOnScreen(unittest.TestCase):
    """The media popup's rows: a picture picked in Qt's file dialog goes to the service and shows
    on the board, and a video address typed into the embed editor is placed and closes it."""

    def test_a_picture_picked_in_the_dialog_and_a_video_address_embedded(self):
        service = board_service(self, 'media')
        picture = os.path.join(WORK, 'cyan.png')
        subprocess.run(['convert', '-size', '160x120', 'xc:#00FFFF', picture], check=True)
        program = signed_in(service, 'media')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)
        service.clear_requests()

        program.click(*MEDIA_BUTTON)
        wait_for(lambda: pixel(screenshot(program.window), *IMAGE_ROW) == WHITE, what='the media popup')
        program.click(*IMAGE_ROW)
        # Qt's own dialog, typed into as a person would.
        title = '^Выберите изображение$'
        dialog = wait_for(lambda: xdotool('search', '--name', title), what='the file dialog').split()[0]
        xdotool('windowfocus', '--sync', dialog)
        xdotool('type', '--window', dialog, '--delay', '20', picture)
        xdotool('key', '--window', dialog, 'Return')
        wait_for(lambda: not xdotool('search', '--name', title), what='the dialog closed')

        def posted():
            return [r for r in service.requests() if r['method'] == 'POST' and r['path'] == '/boards/b-roadmap/images']

        parts = wait_for(posted, what='the picture uploaded')[0]['parts']
        self.assertEqual([(p['name'], p['filename'], p['content_type']) for p in parts],
                         [('image', 'cyan.png', 'image/png')])

        # Placed at the view's centre once the upload has ended: no upload is counted any more,
        # so the progress banner above the bottom edge is gone.
        def placed():
            shot = screenshot(program.window)
            width, height, _ = shot
            count, (x0, y0, x1, y1) = colour_box(shot, CYAN, step=1, tolerance=2)
            banner = crop(shot, width // 2 - 150, height - 75, width // 2 + 150, height - 25)
            return (x0, y0, x1, y1) if count > 2000 and colour_box(banner, BANNER, tolerance=12)[0] == 0 else None

        x0, y0, x1, y1 = wait_for(placed, what='the picture on the board and no upload running')
        width, height, _ = screenshot(program.window, 'media-picture')
        self.assertAlmostEqual((x0 + x1) / 2, width / 2, delta=4)
        self.assertAlmostEqual((y0 + y1) / 2, TAB_TOP + (height - TAB_TOP) / 2, delta=4)

        # The embed editor takes the keys at once; its "Встроить" places the address. The card is
        # the only white over the dimmed window, the button at its bottom left.
        program.click(*MEDIA_BUTTON)
        wait_for(lambda: pixel(screenshot(program.window), *EMBED_ROW) == WHITE, what='the media popup')
        program.click(*EMBED_ROW)
        program.wait_line('focus on iframe-embed-editor')
        wait_for(lambda: pixel(screenshot(program.window), *TAB_STRIP) == DIMMED_TAB_STRIP,
                 what='the embed editor over the window')
        head = board_head(service, 'b-roadmap')
        _, (x0, _, _, y1) = colour_box(screenshot(program.window), WHITE, step=1, tolerance=0)
        submit = (x0 + 24 + 4, y1 - 24 - 19)
        program.type('https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s')
        # Dark once the address has reached the editor's state.
        wait_for(lambda: pixel(screenshot(program.window), *submit) == PRIMARY, what='the submit button enabled')
        program.click(*submit)
        wait_for(lambda: pixel(screenshot(program.window), *TAB_STRIP) == TAB_STRIP_GREY, what='the embed editor closed')
        screenshot(program.window, 'media-embedded')
        wait_for(lambda: board_head(service, 'b-roadmap') > head, what='the embed placed')
        self.assertEqual(program.close(), 0)


if __name__ == '__main__':
    unittest.main()
