#!/usr/bin/env python3
"""varkel under a virtual X server, against the local board service: the window, the sign-in
providers, the Tab keys, the window file after resizes, the close by SIGTERM or SIGINT, the
clipboard tasks on the X server's clipboard, a seed user's sign-in through the form, the board
list, a board opened in a tab, and the sign-in and tab kept across restarts, offline too; a
board's shapes on the screen, moved there by another process's edit; and a board whose fetch
fails opened once the service answers, with no other board's picture shown meanwhile; a board
of six kinds far apart opened in a small window framed on all of them, a text box laid out late too;
a second start drawing a board's text with its first frame, from the fonts read at sign-in;
the board list's previews, and a new project, a board in it and a backup restored through Qt's
file dialog, each opened in its tab, and a file dialog cancelled there leaving the home menus
beside their buttons and the window file as it was; a word typed into a double-clicked text box, undone and
redone with the keyboard; shapes and a list copied and pasted through the X clipboard; the sign-in page's gradient and card, the methods the service's settings
enable, the tab strip's colours and its drag area; a video card clicked, played over itself and paused
from its control bar; a board of ten large animated pictures opened and playing; the board screen's tool bar, its first view framed at once, another user's
cursor with its badge, and the zoom pill's "+"; the selection toolbar over a clicked shape, a fill
chosen in its popup and the popup's colour picker; a voting another user starts, joined and ended;
a live page asked for over a shape (VARKEL_TEST_SURFACE), shown once the shape is selected and
following a drag of the board; the local service's provider page in the sign-in view signing in,
and its close button giving up.
Every wait for another process polls for up to a minute: the machine may be busy.
Run by CTest inside xvfb-run: e2e.py VARKEL SOURCE_ROOT WORK_DIR CLIPBOARD_PROBE SESSION_CLI ASSET_ROOT,
where ASSET_ROOT is the build's, which the service serves as scripts/run starts it."""
import functools
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

from x_session import colour_box, free_port, wait_for, xdotool

VARKEL, ROOT, WORK, PROBE, SESSION_CLI, ASSETS = sys.argv[1:7]
# A fresh build has no work folder yet, and the cases may run in any order.
os.makedirs(WORK, exist_ok=True)
del sys.argv[1:7]


class Service:
    def __init__(self, name):
        self.port = free_port()
        self.base = f'http://127.0.0.1:{self.port}'
        self.data = os.path.join(WORK, name + '-service')
        subprocess.run(['rm', '-rf', self.data], check=True)
        self.start()

    def start(self):
        """Starts (again) on the same port and data."""
        self.process = subprocess.Popen(['node', os.path.join(ROOT, 'tools/board-service/bin/board-service.mjs'),
                                         '--port', str(self.port), '--data', self.data, '--assets', ASSETS],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.answers, what='the board service')

    def clear_requests(self):
        urllib.request.urlopen(urllib.request.Request(self.base + '/_control/requests', method='DELETE'), timeout=60)

    def answers(self):
        try:
            with urllib.request.urlopen(self.base + '/server-settings/public', timeout=1):
                return True
        except OSError:
            return False

    def requests(self):
        with urllib.request.urlopen(self.base + '/_control/requests', timeout=60) as answer:
            return json.load(answer)

    def control(self, path, body):
        request = urllib.request.Request(self.base + '/_control' + path, data=json.dumps(body).encode(),
                                         headers={'Content-Type': 'application/json'}, method='POST')
        with urllib.request.urlopen(request, timeout=60) as answer:
            text = answer.read()
            return json.loads(text) if text else None

    def fault(self, path, status, times=1, method=None):
        """The path's next `times` requests answered with the status."""
        rule = {'path': path, 'status': status, 'times': times}
        if method is not None:
            rule['method'] = method
        self.control('/faults', rule)

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Program:
    """One run of varkel with its own session folder and a debug log of the desktop targets."""

    def __init__(self, name, api, window_file=None, keep=False, log='warn,varkel::update=debug,varkel::desktop=debug',
                 providers=True, env=None):
        self.folder = os.path.join(WORK, name)
        if not keep:
            subprocess.run(['rm', '-rf', self.folder], check=True)
        os.makedirs(self.folder, exist_ok=True)
        if window_file is not None:
            with open(os.path.join(self.folder, 'window.json'), 'w') as out:
                out.write(window_file)
        self.log_path = os.path.join(self.folder, 'varkel.log')
        env = dict(os.environ, VARKEL_API=api, VARKEL_SESSION_FILE=os.path.join(self.folder, 'session.json'),
                   VARKEL_LOG=log, VARKEL_LOG_STYLE='never', VARKEL_TOKEN_STORE='file',
                   QSG_RHI_BACKEND='opengl', LIBGL_ALWAYS_SOFTWARE='1', **(env or {}))
        # The virtual X server resets when a test's program, its last client, closes, and refuses
        # connections meanwhile: a program that could not connect then is started again.
        for _ in range(5):
            self.log = open(self.log_path, 'w')
            self.process = subprocess.Popen([VARKEL], env=env, stderr=self.log)
            found = wait_for(lambda: self.process.poll() is not None or xdotool(
                'search', '--all', '--pid', str(self.process.pid), '--name', '^Varkel$'), what='the window')
            if found is not True or 'could not connect to display' not in self.text():
                break
            self.log.close()
            time.sleep(1)
        assert found is not True, f'the program ended before its window showed:\n{self.text()}'
        self.window = found.split()[0]
        if providers:
            wait_for(lambda: 'sign-in providers' in self.text(), what='the providers answer')

    def text(self):
        with open(self.log_path) as log:
            return log.read()

    def lines(self, marker):
        return [line.split(marker, 1)[1].strip() for line in self.text().splitlines() if marker in line]

    def wait_line(self, text, seconds=60.0):
        wait_for(lambda: text in self.text(), seconds, what=repr(text))

    def focus(self, name, seconds=60.0):
        """Tabs through the window until the named item has the focus."""
        xdotool('windowactivate', '--sync', self.window)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            focused = self.lines('focus on')
            if focused and focused[-1] == name:
                return
            before = len(focused)
            xdotool('key', '--window', self.window, 'Tab')
            wait_for(lambda: len(self.lines('focus on')) > before, what='a focus move')
        raise AssertionError(f'focus never reached {name}')

    def type(self, text):
        xdotool('type', '--window', self.window, '--delay', '20', text)

    def click(self, x, y):
        xdotool('mousemove', '--window', self.window, str(x), str(y), 'click', '1')

    def key(self, key):
        xdotool('key', '--window', self.window, key)

    def sign_in(self, email, password):
        self.focus('emailButton')
        self.key('space')
        self.focus('emailField')
        self.type(email)
        self.focus('passwordField')
        self.type(password)
        self.key('Return')

    def session(self):
        with open(os.path.join(self.folder, 'session.json')) as file:
            return json.load(file)

    def close(self, how=signal.SIGTERM):
        self.process.send_signal(how)
        status = self.process.wait(timeout=60)
        self.log.close()
        # A view that cannot show its data says so on standard error and shows a blank instead.
        blanks = [line for line in self.text().splitlines() if 'Unable to assign' in line]
        assert not blanks, 'views left blank:\n' + '\n'.join(blanks)
        return status


def yandex_service(test, name):
    """A fresh service whose settings enable the Yandex sign-in."""
    service = Service(name)
    test.addCleanup(service.stop)
    service.stop()
    db = os.path.join(service.data, 'db.json')
    with open(db) as file:
        stored = json.load(file)
    stored['server_settings']['yandex_login_enabled'] = True
    with open(db, 'w') as file:
        json.dump(stored, file)
    service.start()
    return service


class DesktopEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service('e2e')

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def test_window_providers_and_close_with_the_service_up(self):
        program = Program('up', self.service.base, '{"width": 1300, "height": 900}')
        geometry = xdotool('getwindowgeometry', program.window)
        self.assertIn('1300x900', geometry)
        self.assertEqual(xdotool('getwindowname', program.window), 'Varkel')
        self.assertEqual(program.lines('sign-in providers:')[-1], 'google false, yandex false, vk false')
        self.assertNotIn('could not load public login settings', program.text())
        at_rest(program)
        width, height, rgb = shot = screenshot(program.window, 'sign-in')

        def near(x, y, colour):
            pixel = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
            return all(abs(a - b) <= 6 for a, b in zip(pixel, colour)), tuple(pixel)

        for x, y, colour in ((0, 0, (0xF2, 0xE2, 0xEF)), (width - 1, height - 1, (0xDF, 0xEA, 0xF6)),
                             # The card's top padding, in its centre column.
                             (width // 2, height // 2 - 100, (0xFF, 0xFF, 0xFF))):
            matches, pixel = near(x, y, colour)
            self.assertTrue(matches, f'({x}, {y}) is {pixel}, not near {colour}')
        self.assertGreater(colour_box(shot, (0xFF, 0xFF, 0xFF), tolerance=0)[0], 300 * 150)
        self.assertEqual(program.close(), 0)
        self.assertFalse([r for r in self.service.requests() if '/view' in r.get('path', '')])

    def test_a_method_the_service_enables_is_offered(self):
        service = yandex_service(self, 'yandex')
        program = Program('yandex', service.base)
        self.assertEqual(program.lines('sign-in providers:')[-1], 'google false, yandex true, vk false')
        # The method list, Yandex ID and then e-mail, both focusable in that order.
        program.focus('yandexButton')
        program.focus('emailButton')
        self.assertEqual(program.close(), 0)

    def test_service_down_offers_the_browser_sign_in_with_a_warning(self):
        program = Program('down', f'http://127.0.0.1:{free_port()}')
        self.assertEqual(program.lines('sign-in providers:')[-1], 'google true, yandex false, vk false')
        self.assertIn('could not load public login settings', program.text())
        self.assertEqual(program.close(signal.SIGINT), 0)

    def test_tab_keys_move_focus_once_each(self):
        # Out of the service's reach the browser sign-in is offered beside e-mail: two buttons.
        program = Program('keys', f'http://127.0.0.1:{free_port()}')
        xdotool('windowactivate', '--sync', program.window)
        xdotool('windowfocus', '--sync', program.window)
        # The focus the window gives itself once shown is not one of the moves.
        at_rest(program)
        settled = len(program.lines('focus on'))
        for keys in ('Tab', 'Tab', 'shift+Tab', 'ctrl+Tab'):
            before = len(program.lines('focus on'))
            xdotool('key', '--window', program.window, keys)
            wait_for(lambda: len(program.lines('focus on')) > before, what=f'focus after {keys}')
            time.sleep(0.2)
        moves = program.lines('focus on')[settled:]
        self.assertEqual(len(moves), 4, moves)
        first, second = moves[0], moves[1]
        self.assertNotEqual(first, second)
        self.assertEqual(moves, [first, second, first, second])
        self.assertEqual(program.close(), 0)

    def test_resizes_write_the_window_file_once_after_the_last(self):
        program = Program('resize', self.service.base)
        path = os.path.join(program.folder, 'window.json')
        for step in range(5):
            xdotool('windowsize', program.window, str(900 + 20 * step), str(700 + 10 * step))
            time.sleep(0.1)
        wait_for(lambda: os.path.exists(path), what='the window file')
        written = os.stat(path).st_mtime
        time.sleep(1.0)
        self.assertEqual(os.stat(path).st_mtime, written, 'written once')
        # The last size: written after the last resize (the shell's tests time the pause).
        with open(path) as file:
            self.assertEqual(file.read(), '{"height":740.0,"width":980.0}')
        self.assertEqual(program.close(), 0)


def window_manager_running():
    return '_NET_SUPPORTING_WM_CHECK(WINDOW)' in subprocess.run(['xprop', '-root'], capture_output=True,
                                                                 text=True).stdout


class TitleBar(unittest.TestCase):
    def test_a_double_click_on_the_drag_area_maximises_the_window(self):
        # Maximising is the window manager's: on a display without one, Openbox manages the
        # window for this test.
        if not window_manager_running():
            manager = subprocess.Popen(['openbox', '--sm-disable'], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            self.addCleanup(manager.wait)
            self.addCleanup(manager.terminate)
            wait_for(window_manager_running, what='the window manager')
        service = Service('title')
        self.addCleanup(service.stop)
        program = signed_in(service, 'title', window_file='{"width": 900, "height": 600}')
        self.addCleanup(program.close)
        xdotool('mousemove', '--window', program.window, '600', '19')
        xdotool('click', '--window', program.window, '--repeat', '2', '--delay', '200', '1')

        def maximised():
            state = subprocess.run(['xprop', '-id', program.window, '_NET_WM_STATE'], capture_output=True,
                                   text=True).stdout
            return '_NET_WM_STATE_MAXIMIZED_VERT' in state and '_NET_WM_STATE_MAXIMIZED_HORZ' in state

        wait_for(maximised, what='the window maximised')


class SignInEndToEnd(unittest.TestCase):
    """One user's runs in order on a fresh service and folder: each step starts where the last ended."""

    def test_sign_in_open_a_board_and_come_back_to_it(self):
        service = Service('signin')
        try:
            self.run_steps(service)
        finally:
            service.stop()

    def run_steps(self, service):
        program = Program('signin', service.base, log='trace', window_file='{"width": 1300, "height": 900}')
        program.sign_in('  anna@example.test ', 'anna-dev-password')
        program.wait_line('board list: 2 boards')
        at_rest(program)
        subprocess.run(['import', '-window', program.window, os.path.join(WORK, 'board-list.png')], check=True)
        token_file = os.path.join(program.folder, 'auth.token')
        self.assertEqual(os.stat(token_file).st_mode & 0o777, 0o600)
        with open(token_file) as file:
            token = file.read()
        logins = [r for r in service.requests() if r['path'].endswith('/login')]
        self.assertEqual(logins[-1]['body']['email'], 'anna@example.test')

        service.clear_requests()
        # The first row of the list, as the screenshot shows it.
        program.click(*FIRST_ROW)
        wait_for(lambda: program.session()['active'] == 1, what='the board tab written')
        self.assertEqual(program.session(), {'active': 1, 'boards': [{'id': 'b-roadmap', 'title': 'Roadmap'}]})
        # Home resting, Roadmap active, each after its separator, and the strip's border under them.
        strip = {(16, 3): (0xF5, 0xF5, 0xF5), (12, 19): (0xD8, 0xD8, 0xD8), (60, 3): (0xEA, 0xF1, 0xFF),
                 (400, 19): (0xF5, 0xF5, 0xF5), (30, 38): (0xD8, 0xD8, 0xD8)}

        def strip_drawn():
            width, _, rgb = screenshot(program.window, 'tabs')
            return all(tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) == colour
                       for (x, y), colour in strip.items())

        wait_for(strip_drawn, what='the strip with two tabs')
        wait_for(lambda: any('members' in r['path'] for r in service.requests()), what='the members request')
        paths = [r['path'] for r in service.requests()]
        self.assertTrue(any('b-roadmap' in p and 'members' not in p for p in paths), paths)
        self.assertEqual(program.close(), 0)
        for secret in (token, 'anna-dev-password'):
            self.assertNotIn(secret, program.text())

        # Restarted: no form, the tab back and fetched.
        service.clear_requests()
        program = Program('signin', service.base, keep=True)
        program.wait_line('signed in with the stored token')
        wait_for(lambda: any('b-roadmap' in r['path'] and 'members' not in r['path'] for r in service.requests()),
                 what='the restored board fetched')
        self.assertEqual(program.session()['active'], 1)
        self.assertEqual(program.close(), 0)

        # The service down at the start: the token stays, the user waits offline and is signed in once it is back.
        service.stop()
        program = Program('signin', service.base, keep=True, providers=False)
        program.wait_line('checking again in 2 s')
        self.assertTrue(os.path.exists(token_file))
        service.start()
        program.wait_line('signed in with the stored token')
        self.assertTrue(os.path.exists(token_file))
        self.assertEqual(program.close(), 0)

        program = Program('wrong', service.base)
        program.sign_in('anna@example.test', 'not-her-password')
        program.wait_line('sign-in failed: login failed: HTTP 401 Unauthorized')
        self.assertEqual(program.close(), 0)


def screenshot(window, name=None):
    """The window's pixels as (width, height, RGB bytes); a named one is also kept as a PNG."""
    geometry = xdotool('getwindowgeometry', window).split('Geometry:')[1].split()[0]
    width, height = (int(v) for v in geometry.split('x'))
    rgb = subprocess.run(['import', '-window', window, '-depth', '8', 'rgb:-'], capture_output=True, check=True).stdout
    if name is not None:
        subprocess.run(['import', '-window', window, os.path.join(WORK, name + '.png')], check=True)
    return width, height, rgb


def picture_pixels(path):
    """A picture file as a screenshot is held: (width, height, RGB bytes)."""
    size = subprocess.run(['identify', '-format', '%w', path], capture_output=True, text=True, check=True).stdout
    pixels = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], capture_output=True, check=True).stdout
    return int(size), len(pixels) // 3 // int(size), pixels


# The home tab's frame: the tab strip above it, the sidebar to its left with its sections, and the
# dashboard's recent boards, whose rows are 60 apart.
TAB_TOP = 39
SIDEBAR = 232
NAV_DASHBOARD = (70, 132)
NAV_BOARDS = (70, 177)
NAV_PROJECTS = (70, 222)
FIRST_ROW = (400, 333)
SECOND_ROW = (FIRST_ROW[0], FIRST_ROW[1] + 60)


def first_row_dots(width):
    """The dots of the dashboard's first recent board: its section is half the content's width."""
    section = (width - SIDEBAR - 1 - 2 * 28 - 16) / 2
    return int(SIDEBAR + 1 + 28 + section - 18 - 6 - 13), FIRST_ROW[1]


SIDEBAR_LINE = (0xE2, 0xE2, 0xE2)
ACCENT = (0x1F, 0x4F, 0xD6)
DANGER = (0xD0, 0x33, 0x33)

YELLOW = (0xFF, 0xD9, 0x66)
BLUE = (0x93, 0xC5, 0xFD)
# The live page's test page.
PAGE_RED = (0xC0, 0x30, 0x30)
GREEN = (0x86, 0xEF, 0xAC)
LOADING = (0xFA, 0xFA, 0xFA)
RECT, ELLIPSE = '4294967297', '4294967298'


def session_cli(service, *args):
    """varkel-session as another process of Anna's, signed in with its own folder."""
    env = dict(os.environ, VARKEL_API=service.base, VARKEL_TOKEN_STORE='file',
               VARKEL_SESSION_FILE=os.path.join(service.data + '-cli', 'session.json'),
               VARKEL_PASSWORD='anna-dev-password', VARKEL_LOG='error')
    done = subprocess.run([SESSION_CLI, *args], env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f'varkel-session {" ".join(args)}: {done.stdout}{done.stderr}')
    return done.stdout


def shape(kind, position, colour, **size):
    return json.dumps({'type': 'shape', 'shape': kind, 'position': position, 'fillColor': colour,
                       'strokeColor': '#1F2937', 'strokeWidth': 2, **size})


def board_service(test, name):
    """A fresh service whose b-roadmap holds a yellow rectangle and a blue circle, and a program
    of Anna's signed in on it with the board list shown."""
    service = Service(name)
    test.addCleanup(service.stop)
    subprocess.run(['rm', '-rf', service.data + '-cli'], check=True)
    session_cli(service, 'login', 'anna@example.test')
    test.assertIn('acked seq', session_cli(service, 'edit', 'b-roadmap', '--set', RECT,
                                           shape('rect', [100, 80], '#FFD966', size=[240, 120])))
    test.assertIn('acked seq', session_cli(service, 'edit', 'b-roadmap', '--set', ELLIPSE,
                                           shape('ellipse', [420, 60], '#93C5FD', rx=80, ry=80)))
    return service


def signed_in(service, name, window_file='{"width": 1280, "height": 720}'):
    program = Program(name, service.base, window_file=window_file)
    program.sign_in('anna@example.test', 'anna-dev-password')
    program.wait_line('board list: 2 boards')
    # The list drawn and still: a row clicked while the home screen is still laid out misses.
    at_rest(program)
    return program


def wait_shown(program, *colours, name=None, pixels=2000):
    """The first screenshot showing each colour on more than `pixels` pixels, with each one's box."""
    def shown():
        shot = screenshot(program.window, name)
        boxes = [colour_box(shot, colour) for colour in colours]
        return (shot, *[box for _, box in boxes]) if all(count > pixels for count, _ in boxes) else None

    return wait_for(shown, what='the board on the screen')


def at_rest(program):
    """The window's picture once two in a row are the same: a view still framing the board moves
    what a click is aimed at."""
    shots = [screenshot(program.window)]

    def settled():
        shots.append(screenshot(program.window))
        return shots[-1] == shots[-2]

    wait_for(settled, what='the board at rest')
    return shots[-1]


class BoardOnScreen(unittest.TestCase):
    """A board's "shape" records written by varkel-session, drawn in the window, moved by another process."""

    def setUp(self):
        self.service = board_service(self, 'board')
        self.program = signed_in(self.service, 'board')
        self.program.click(*FIRST_ROW)
        self.shot, self.yellow, self.blue = wait_shown(self.program, YELLOW, BLUE, name='board')

    def session_cli(self, *args):
        return session_cli(self.service, *args)

    def test_both_shapes_on_the_grid_and_one_view_saved_at_sigterm(self):
        (yx0, yy0, yx1, yy1), (bx0, by0, bx1, by1) = self.yellow, self.blue
        # The rectangle is twice as wide as high and left of the circle, which is as wide as high.
        self.assertAlmostEqual((yx1 - yx0) / (yy1 - yy0), 2.0, delta=0.15)
        self.assertAlmostEqual((bx1 - bx0) / (by1 - by0), 1.0, delta=0.15)
        self.assertLess(yx1, bx0)
        # The grid: the board in a band below the shapes is not one flat colour.
        width, height, rgb = self.shot
        band = range(max(yy1, by1) + 10, min(max(yy1, by1) + 90, height))
        background = {bytes(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) for y in band for x in range(yx0, bx1)}
        self.assertGreater(len(background), 1, 'no grid under the shapes')

        self.service.clear_requests()
        self.assertEqual(self.program.close(), 0)
        views = [r for r in self.service.requests() if r['path'] == '/boards/b-roadmap/view' and r['method'] == 'POST']
        self.assertEqual(len(views), 1, views)

    def test_a_move_from_another_process_reaches_the_screen(self):
        # How soon is the benchmark's business (desktop remote_move).
        start = self.yellow[0]
        self.session_cli('edit', 'b-roadmap', '--move', RECT, '100', '0')

        def moved():
            count, (x0, _, _, _) = colour_box(screenshot(self.program.window), YELLOW, step=4)
            return count > 2000 and x0 > start + 20

        try:
            wait_for(moved, what='the rectangle moved on the screen')
            screenshot(self.program.window, 'board-moved')
        finally:
            self.program.close()


SELECTED = (0xE7, 0xF0, 0xFF)
# Boris's cursor colour: his user id's place in the session's palette.
BORIS_VIOLET = (0x66, 0x57, 0xF2)


def boris_watching(service, preview):
    """varkel-session of Boris's, on b-roadmap until stopped, sending the preview."""
    env = dict(os.environ, VARKEL_API=service.base, VARKEL_TOKEN_STORE='file',
               VARKEL_SESSION_FILE=os.path.join(service.data + '-boris', 'session.json'),
               VARKEL_PASSWORD='boris-dev-password', VARKEL_LOG='error')
    subprocess.run([SESSION_CLI, 'login', 'boris@example.test'], env=env, capture_output=True, check=True, timeout=120)
    return subprocess.Popen([SESSION_CLI, 'watch', 'b-roadmap', '--preview', json.dumps(preview)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class BoardScreenShown(unittest.TestCase):
    """The board screen around the board: the tool bar, the first view framed at once, another
    user's cursor with its badge, and the zoom pill's "+"."""

    def test_tool_bar_framed_first_view_a_cursor_badge_and_zoom_in(self):
        service = board_service(self, 'screen')
        # The board as the program without a window opens it: framed on a host as wide as the
        # window, drawn to a picture.
        picture = os.path.join(WORK, 'screen-open.png')
        session_cli(service, 'open', 'b-roadmap', '--png', picture)
        opened = picture_pixels(picture)
        program = signed_in(service, 'screen')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        shot, yellow = wait_shown(program, YELLOW, name='board-screen')

        # The tool bar 12 from the left edge and centred down the board, its first button
        # "select" lit 6 inside the panel. (The top panel's shadow falls on the button's top.)
        # Only the left edge: the right-hand group lights its own buttons in the same colour.
        width, height, rgb = shot
        left = 200
        strip = b''.join(rgb[(y * width) * 3:(y * width + left) * 3] for y in range(TAB_TOP, height))
        board = (left, height - TAB_TOP, strip)
        count, (sx0, _, sx1, sy1) = colour_box(board, SELECTED, step=1, tolerance=2)
        self.assertGreater(count, 600)
        self.assertEqual(sx0, 12 + 6)
        self.assertAlmostEqual(sx1 + 1 - sx0, 38, delta=1)
        self.assertAlmostEqual(sy1 + 1, (height - TAB_TOP - 576) / 2 + 6 + 38, delta=1)

        # The first frame shown is already the framed view, at the zoom of the program without a
        # window (its host as wide as the window, the content wide): the rectangle as wide in
        # both; and nothing moves afterwards.
        _, first = colour_box(shot, YELLOW, step=1, tolerance=4)
        _, framed = colour_box(opened, YELLOW, step=1, tolerance=4)
        self.assertAlmostEqual(first[2] - first[0], framed[2] - framed[0], delta=2)
        time.sleep(1.0)
        self.assertEqual(colour_box(screenshot(program.window), YELLOW, step=1, tolerance=4)[1], first)

        # Boris points at the rectangle's middle: his arrow and badge in his colour.
        watcher = boris_watching(service, {'cursor': {'x': 220, 'y': 140}, 'display_name': 'Boris'})
        self.addCleanup(watcher.wait)
        self.addCleanup(watcher.terminate)
        wait_for(lambda: colour_box(screenshot(program.window), BORIS_VIOLET, step=1, tolerance=2)[0] > 300,
                 what="Boris's cursor badge")
        screenshot(program.window, 'board-screen-cursor')

        # "+" at the zoom pill's right end, 16 from the window's bottom right corner.
        program.click(width - 16 - 6 - 14, height - 16 - 4 - 14)

        def zoomed():
            x0, _, x1, _ = colour_box(screenshot(program.window), YELLOW)[1]
            return x1 - x0 > (yellow[2] - yellow[0]) * 1.05

        wait_for(zoomed, what='the board zoomed in')
        self.assertEqual(program.close(), 0)


# A realtime client of Anna's, signed in, with a document of its own to fill.
SIGN_IN = r"""
import * as Y from 'yjs'
import WebSocket from 'ws'
const [api, board, ...rest] = process.argv.slice(1)
const login = await fetch(`${api}/login`, { method: 'POST', headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ email: 'anna@example.test', password: 'anna-dev-password' }) })
const { access_token: token } = await login.json()
const doc = new Y.Doc()
"""
# The document sent as one commit, ending at the service's answer.
SEND_DOCUMENT = r"""
const ws = new WebSocket(`${api.replace('http', 'ws')}/boards/${board}/ws?session_id=e2e-writer&display_name=Writer`,
  { headers: { authorization: `Bearer ${token}` } })
const update = Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64')
ws.on('open', () => ws.send(JSON.stringify({
  type: 'commit', event_type: 'world_commit', payload: { actions: [] }, client_event_id: 'e2e-elements',
  session_id: 'e2e-writer', yrs: { encoding: 'yrs-v1', protocol_version: 1, schema_version: 2, base_generation: 1,
    observed_seq: 0, writer_client_id: doc.clientID, update_b64: update } })))
ws.on('message', (data) => {
  const message = JSON.parse(data)
  if (message.type === 'ack') process.exit(0)
  if (message.type === 'nack') { console.error(message.reason); process.exit(1) }
})
"""
# New elements committed to a board, each one's records stored whole as the board's tools commit them.
COMMIT_ELEMENTS = SIGN_IN + r"""
const [elements] = rest
doc.transact(() => {
  for (const [id, records] of Object.entries(JSON.parse(elements))) {
    const components = records.map((record) =>
      [record.type, new Y.Map([['alive', true], ['mode', 'opaque'], ['value', record]])])
    doc.getMap('entities').set(id, new Y.Map([['alive', true], ['components', new Y.Map(components)]]))
  }
})
""" + SEND_DOCUMENT


def commit_elements(service, board, elements):
    """Commits {id: [record, ...]} to the board as one client commit."""
    subprocess.run(['node', '--input-type=module', '-e', COMMIT_ELEMENTS, service.base, board, json.dumps(elements)],
                   cwd=os.path.join(ROOT, 'tools/board-service'), check=True, timeout=60)


RED, PURPLE, PINK = (0xDC, 0x26, 0x26), (0x7C, 0x3A, 0xED), (0xF4, 0x72, 0xB6)
NOTE_BLUE, TEAL, ORANGE = (0xA0, 0xD8, 0xFF), (0x14, 0xB8, 0xA6), (0xFF, 0x7F, 0x00)
SCALED = '4294967299'


class BoardFramed(unittest.TestCase):
    def test_six_kinds_far_apart_open_framed_in_a_small_window_late_text_and_the_scaled_rectangle_too(self):
        service = board_service(self, 'framed')
        # Six kinds thousands of units apart around the seed's shapes, as another client writes
        # them: the view at zoom 1 shows none of these, the framed one all. Taller than wide
        # for the window, so the height decides the zoom; lowest of all the text box, whose
        # words wrap onto four lines only once it is laid out in its font: its bounds at load
        # hold one line.
        commit_elements(service, 'b-roadmap', {
            '4294967310': [{'type': 'text.content', 'x': -100, 'y': 1150, 'width': 200, 'fontSize': 160,
                            'color': '#DC2626', 'fontId': 'roboto', 'padding': 8,
                            'blocks': [{'type': 'paragraph', 'spans': [{'text': 'Far text'}]}]}],
            '4294967311': [{'type': 'line.element.geometry', 'startX': -1200, 'startY': 1100, 'endX': 1200,
                            'endY': 1100, 'color': '#7C3AED', 'thickness': 30}],
            '4294967312': [json.loads(shape('rect', [1400, 80], '#86EFAC', size=[240, 120]))],
            '4294967313': [{'type': 'sticker', 'x': 400, 'y': -1800, 'color': '#A0D8FF', 'text': ''}],
            '4294967314': [{'type': 'frame', 'x': -1500, 'y': -600, 'width': 400, 'height': 300,
                            'fillColor': '#14B8A6', 'strokeColor': '#14B8A6', 'title': ''}],
            '4294967315': [{'type': 'pen.element.geometry', 'position': [1300, -1000],
                            'points': [[0, 0], [200, 150], [400, 0]], 'color': [1.0, 0.5, 0.0, 1.0], 'thickness': 30}]})
        # The seed's rectangle of scale [1.5, 1], 300 wide, in one colour of its own, border too.
        session_cli(service, 'edit', 'b-roadmap', '--set', SCALED,
                    json.dumps({'type': 'shape', 'shape': 'rect', 'position': [100, 260], 'scale': [1.5, 1],
                                'size': [300, 40], 'fillColor': '#F472B6', 'strokeColor': '#F472B6', 'strokeWidth': 1}))
        program = signed_in(service, 'framed', window_file='{"width": 1024, "height": 768}')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        colours = (RED, PURPLE, YELLOW, BLUE, GREEN, PINK, NOTE_BLUE, TEAL, ORANGE)
        wait_shown(program, *colours, pixels=100)

        # The move to the content has ended once two screenshots in a row are the same.
        at_rest(program)
        shot = screenshot(program.window, 'board-framed')
        boxes = {}
        for colour in colours:
            count, boxes[colour] = colour_box(shot, colour, step=1, tolerance=2)
            self.assertGreater(count, 100, f'{colour} not on the screen')
        # Framed at the board's real size, from the sticker at the top to the text's last line
        # at the bottom: the sticker 5 % of the board's height below its top edge, the text's
        # last line above the bottom edge; and the frame at the left and the stroke at the right
        # as far from the window's sides.
        width, height, _ = shot
        margin = (height - TAB_TOP) * 0.05
        self.assertAlmostEqual(boxes[NOTE_BLUE][1] - TAB_TOP, margin, delta=4)
        self.assertGreater(height - 1 - boxes[RED][3], margin / 2)
        self.assertAlmostEqual(boxes[TEAL][0], width - 1 - boxes[ORANGE][2], delta=20)
        # The zoom from the centres of two rectangles alike 1,300 units apart.
        zoom = (sum(boxes[GREEN][0::2]) - sum(boxes[YELLOW][0::2])) / 2 / 1300
        x0, _, x1, _ = boxes[PINK]
        self.assertAlmostEqual(x1 + 1 - x0, 450 * zoom, delta=3)
        self.assertEqual(program.close(), 0)


class TextWithTheFirstFrame(unittest.TestCase):
    """A second start draws a board's text with the board's first frame: the default font is read
    at sign-in, its atlases from the asset disk cache that the first start filled."""

    def test_a_second_start_draws_the_text_with_the_shapes(self):
        service = board_service(self, 'fonts')
        commit_elements(service, 'b-roadmap', {
            '4294967310': [{'type': 'text.content', 'x': 100, 'y': 260, 'width': 600, 'fontSize': 60,
                            'color': '#DC2626', 'fontId': 'roboto', 'padding': 8,
                            'blocks': [{'type': 'paragraph', 'spans': [{'text': 'Read ahead'}]}]}]})
        # A service slow to give the font catalogue, which no start keeps.
        service.control('/delays', {'path': '/assets/fonts/fonts.json', 'ms': 3000})
        cache = os.path.join(WORK, 'fonts-cache')
        subprocess.run(['rm', '-rf', cache], check=True)
        settings = dict(window_file='{"width": 1280, "height": 720}', env={'VARKEL_CACHE_DIR': cache},
                        log='warn,varkel::update=debug,varkel::desktop=debug,varkel_plugin_text_element::font_loading=info')
        program = Program('fonts', service.base, **settings)
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        program.sign_in('anna@example.test', 'anna-dev-password')
        program.wait_line('board list: 2 boards')
        at_rest(program)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, RED, pixels=300)
        self.assertEqual(program.close(), 0)

        # Started again on the home tab, signed in with the stored token: the atlases come from
        # the disk cache, the catalogue alone from the service.
        session = program.session()
        with open(os.path.join(program.folder, 'session.json'), 'w') as file:
            json.dump(dict(session, active=0), file)
        service.clear_requests()
        program = Program('fonts', service.base, keep=True, **settings)
        program.wait_line('Default font roboto read ahead')
        fetched = [r['path'] for r in service.requests() if r['path'].startswith('/assets/fonts/')]
        self.assertEqual(fetched, ['/assets/fonts/fonts.json'])
        program.wait_line('board list: 2 boards')
        at_rest(program)
        program.click(*FIRST_ROW)
        shot = wait_shown(program, YELLOW, name='fonts-first-frame')[0]
        self.assertGreater(colour_box(shot, RED)[0], 300, 'the shapes drawn without the text')
        self.assertEqual(program.close(), 0)


# One text box committed to a board, its text the document's own structural text, as the text
# tool leaves it.
COMMIT_TEXT = SIGN_IN + r"""
const [id, fields, said] = rest
doc.transact(() => {
  const component = new Y.Map()
  const entity = new Y.Map([['alive', true], ['components', new Y.Map([['text.content', component]])]])
  doc.getMap('entities').set(id, entity)
  component.set('alive', true)
  component.set('mode', 'crdt_text')
  component.set('content_version', 1)
  const record = component.set('fields', new Y.Map())
  for (const [key, value] of Object.entries(JSON.parse(fields))) record.set(key, value)
  const block = new Y.XmlElement('block')
  component.set('content', new Y.XmlFragment()).insert(0, [block])
  block.setAttribute('kind', 'paragraph')
  const text = new Y.XmlText()
  block.insert(0, [text])
  text.insert(0, said)
})
""" + SEND_DOCUMENT


def board_head(service, board):
    with urllib.request.urlopen(f'{service.base}/_control/boards/{board}', timeout=60) as answer:
        return json.load(answer)['head']


class TextEditedOnScreen(unittest.TestCase):
    """A text box double-clicked, a word typed into it, undone and redone from the keyboard, each step
    a commit the service takes; another client then finds the board as the service keeps it."""

    def test_a_word_typed_then_undone_and_redone_with_the_keyboard(self):
        service = board_service(self, 'text')
        fields = {'x': 100, 'y': 330, 'width': 700, 'fontSize': 72, 'color': '#DC2626', 'fontId': 'roboto', 'padding': 8}
        subprocess.run(['node', '--input-type=module', '-e', COMMIT_TEXT, service.base, 'b-roadmap', '4294967320',
                        json.dumps(fields), 'Hello there'],
                       cwd=os.path.join(ROOT, 'tools/board-service'), check=True, timeout=60)
        program = signed_in(service, 'text')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, RED, pixels=300)
        _, (x0, y0, x1, y1) = colour_box(at_rest(program), RED, step=1, tolerance=2)
        # Inside the first word, "Hello".
        x, y = x0 + (x1 - x0) // 8, (y0 + y1) // 2

        def converged():
            return subprocess.run([SESSION_CLI, 'converge', 'b-roadmap'], capture_output=True, text=True, timeout=120,
                                  env=dict(os.environ, VARKEL_API=service.base, VARKEL_TOKEN_STORE='file',
                                           VARKEL_SESSION_FILE=os.path.join(service.data + '-cli', 'session.json'),
                                           VARKEL_LOG='error')).returncode == 0

        def step(action, what):
            head = board_head(service, 'b-roadmap')
            action()
            wait_for(lambda: board_head(service, 'b-roadmap') > head, what=what)
            self.assertTrue(converged(), what)

        xdotool('mousemove', '--window', program.window, str(x), str(y))
        xdotool('click', '--window', program.window, '--repeat', '2', '--delay', '120', '1')
        step(lambda: program.type('Howdy'), 'the typed word')
        typed = screenshot(program.window, 'text-typed')
        step(lambda: program.key('ctrl+z'), 'the undo')
        undone = screenshot(program.window, 'text-undone')
        self.assertNotEqual(typed, undone)
        step(lambda: program.key('ctrl+shift+z'), 'the redo')
        redone = screenshot(program.window, 'text-redone')
        self.assertNotEqual(redone, undone)
        self.assertEqual(program.close(), 0)


class BoardFetchRetried(unittest.TestCase):
    def test_a_board_whose_fetch_fails_opens_once_the_service_answers_and_no_other_board_shows_meanwhile(self):
        service = board_service(self, 'retry')
        service.control('/boards/b-sketches/generate',
                        {'entities': 1, 'record': json.loads(shape('rect', [0, 0], '#86EFAC', size=[300, 200]))})
        program = signed_in(service, 'retry')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)

        program.focus('tab0')
        program.key('space')
        wait_for(lambda: program.session()['active'] == 0, what='the Home tab')
        base = '/boards/b-sketches/yrs/base'
        service.fault(base, 503, times=2)
        # The second row of the list, as the screenshot of the list shows it, its previews there or not.
        program.click(*SECOND_ROW)
        wait_for(lambda: program.session()['active'] == 2, what='the second board tab')
        self.assertEqual(program.session()['boards'][1], {'id': 'b-sketches', 'title': 'Sketches'})

        def answers(path):
            return [r['status'] for r in service.requests() if r['path'] == path and r['method'] == 'GET']

        # Once both attempts have failed, the board's own record fails once too: the title stays.
        wait_for(lambda: answers(base) == [503, 503], what='two failed fetches')
        service.fault('/boards/b-sketches', 500, method='GET')
        loading_seen = False

        # Every picture until the board shows: never another board's, once the loading layer.
        def board_shown():
            nonlocal loading_seen
            shot = screenshot(program.window)
            other = colour_box(shot, YELLOW)[0] + colour_box(shot, BLUE)[0]
            self.assertLess(other, 200, 'another board is on the screen')
            width, height, _ = shot
            if not loading_seen and colour_box(shot, LOADING, step=8, tolerance=2)[0] > width * height // 2:
                loading_seen = True
                screenshot(program.window, 'board-loading')
            return colour_box(shot, GREEN)[0] > 2000

        wait_for(board_shown, what='the board')
        self.assertTrue(loading_seen, 'the loading layer was never shown')
        screenshot(program.window, 'board-retried')
        self.assertEqual(answers(base), [503, 503, 200])
        self.assertIn(500, answers('/boards/b-sketches'))
        self.assertEqual(program.session()['boards'][1], {'id': 'b-sketches', 'title': 'Sketches'})
        self.assertEqual(program.close(), 0)


# The service's canned board preview: a blue block on light grey.
PREVIEW_BLUE = (0x4A, 0x90, 0xE2)


def service_json(service, method, path, token=None, body=None):
    headers = {'Content-Type': 'application/json'}
    if token is not None:
        headers['Authorization'] = 'Bearer ' + token
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(service.base + path, data=data, headers=headers, method=method)
    with urllib.request.urlopen(request, timeout=60) as answer:
        return json.load(answer)


class HomeCreation(unittest.TestCase):
    """The home screen's actions against the service: a new project, a board in it and a board
    restored from a backup through Qt's file dialog, each new board opened in a tab."""

    def test_create_a_project_a_board_in_it_and_import_a_backup(self):
        service = Service('home')
        self.addCleanup(service.stop)
        subprocess.run(['rm', '-rf', service.data + '-cli'], check=True)
        session_cli(service, 'login', 'anna@example.test')
        backup = os.path.join(WORK, 'roadmap.varkel')
        session_cli(service, 'backup', 'b-roadmap', '--out', backup)
        program = signed_in(service, 'home')
        self.addCleanup(program.close)

        def previews_shown():
            return colour_box(screenshot(program.window), PREVIEW_BLUE, step=1, tolerance=8)[0] > 600

        wait_for(previews_shown, what='the board previews')
        screenshot(program.window, 'home-previews')

        def posted(path, method='POST'):
            return [r for r in service.requests() if r['path'] == path and r['method'] == method]

        service.clear_requests()
        program.click(*NAV_PROJECTS)
        program.focus('createProjectButton')
        program.key('space')
        program.focus('createProjectName')
        program.type('Q3')
        program.key('Return')
        wait_for(lambda: posted('/projects', 'GET'), what='the project list reloaded')
        sent = [(r['method'], r['path']) for r in service.requests() if r['path'] == '/projects']
        self.assertEqual(sent, [('POST', '/projects'), ('GET', '/projects')])
        self.assertEqual(posted('/projects')[0]['body'], {'name': 'Q3'})
        token = service_json(service, 'POST', '/login', body={'email': 'anna@example.test',
                                                              'password': 'anna-dev-password'})['access_token']
        projects = service_json(service, 'GET', '/projects', token)
        projects = projects['projects'] if isinstance(projects, dict) else projects
        q3 = next(p['id'] for p in projects if p['name'] == 'Q3')

        program.click(*NAV_BOARDS)
        program.focus('createBoardButton')
        program.key('space')
        program.focus('createBoardProject')
        program.type('Q')
        program.focus('createBoardName')
        program.type('Plan')
        program.key('Return')
        wait_for(lambda: posted('/boards'), what='the new board')
        self.assertEqual(posted('/boards')[0]['body'], {'project_id': q3, 'title': 'Plan', 'visibility': 'private'})
        wait_for(lambda: program.session()['boards'][-1:] and program.session()['boards'][-1]['title'] == 'Plan',
                 what='the tab of the new board')
        self.assertEqual(program.session()['active'], len(program.session()['boards']))

        program.focus('tab0')
        program.key('space')
        wait_for(lambda: program.session()['active'] == 0, what='the Home tab')
        program.focus('importButton')
        program.key('space')
        program.focus('importPick')
        program.key('space')
        # Qt's own dialog, typed into as a person would.
        dialog = wait_for(lambda: xdotool('search', '--name', '^Выберите файл доски$'), what='the file dialog').split()[0]
        xdotool('windowfocus', '--sync', dialog)
        xdotool('type', '--window', dialog, '--delay', '20', backup)
        xdotool('key', '--window', dialog, 'Return')
        wait_for(lambda: not xdotool('search', '--name', '^Выберите файл доски$'), what='the dialog closed')
        program.focus('importSubmit')
        program.key('space')
        wait_for(lambda: posted('/boards/import'), what='the import')
        parts = posted('/boards/import')[0]['parts']
        self.assertEqual([part['name'] for part in parts], ['project_id', 'file'])
        self.assertEqual(parts[1]['filename'], 'roadmap.varkel')
        wait_for(lambda: program.session()['boards'][-1]['title'] == 'roadmap', what='the tab of the imported board')
        self.assertEqual(program.session()['active'], len(program.session()['boards']))
        self.assertEqual(program.close(), 0)


class HomeMenus(unittest.TestCase):
    """The home screen's frame and its menus against the service: a board renamed from its menu,
    then the account menu's sign-out."""

    def test_rename_a_board_from_its_menu_and_sign_out_from_the_account_menu(self):
        service = Service('menus')
        self.addCleanup(service.stop)
        program = signed_in(service, 'menus')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        width, height, rgb = screenshot(program.window, 'home')

        def pixel(x, y):
            return tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3])

        self.assertEqual(pixel(100, 300), (0xFF, 0xFF, 0xFF))
        self.assertEqual(pixel(SIDEBAR, 300), SIDEBAR_LINE)

        # The dots at the right end of the first row, Roadmap's: the menu opens left of the pointer,
        # its top 39 above it in the tab, so level with it on the screen.
        dots = first_row_dots(width)
        program.click(*dots)
        left, top = dots[0] - 220, dots[1]

        def menu_shown():
            count, (x0, y0, x1, y1) = colour_box(screenshot(program.window, 'board-menu'), DANGER, step=1, tolerance=8)
            return (x0, y0, x1, y1) if count > 8 else None

        x0, y0, x1, y1 = wait_for(menu_shown, what='the board menu')
        self.assertTrue(left <= x0 and x1 <= left + 220 and top <= y0 and y1 <= top + 232, (left, top, x0, y0, x1, y1))

        service.clear_requests()
        # "Переименовать", the menu's first row.
        program.click(left + 100, top + 6 + 18)
        program.wait_line('focus on renameField')
        program.key('ctrl+a')
        program.type('Roadmap 2')
        program.key('Return')

        def renamed():
            return [r for r in service.requests() if r['method'] == 'PATCH' and r['path'].endswith('/boards/b-roadmap')]

        self.assertEqual(wait_for(renamed, what='the rename request')[0]['body'], {'title': 'Roadmap 2'})
        wait_for(lambda: program.text().count('board list: 2 boards') >= 2, what='the list reloaded')
        token = service_json(service, 'POST', '/login', body={'email': 'anna@example.test',
                                                              'password': 'anna-dev-password'})['access_token']
        boards = service_json(service, 'GET', '/boards/all', token)
        boards = boards['boards'] if isinstance(boards, dict) else boards
        self.assertIn('Roadmap 2', [b['title'] for b in boards])

        # The account button at the sidebar's foot, then "Выйти", the menu's last row.
        program.click(SIDEBAR // 2, height - 10 - 22)
        program.click(12 + 100, height - 58 - 6 - 18)
        wait_for(lambda: not os.path.exists(os.path.join(program.folder, 'auth.token'))
                 or service.base not in open(os.path.join(program.folder, 'auth.token')).read(),
                 what='the token forgotten')
        screenshot(program.window, 'signed-out')
        self.assertEqual(program.close(), 0)


class HomeMenusAfterADialog(unittest.TestCase):
    """Qt's file dialog opened from the home screen and cancelled: its windows' sizes are not the
    main window's, so the menus still open beside their buttons and the window file keeps the
    window's size."""

    def test_a_cancelled_file_dialog_leaves_the_menus_and_the_window_file_as_they_were(self):
        service = Service('dialog-size')
        self.addCleanup(service.stop)
        program = signed_in(service, 'dialog-size')
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        path = os.path.join(program.folder, 'window.json')

        def size_written():
            try:
                with open(path) as file:
                    text = file.read()
                return text if json.loads(text) == {'width': 1280, 'height': 720} else None
            except (OSError, ValueError):
                return None

        before = wait_for(size_written, what="the window's size in its file")
        written = os.stat(path).st_mtime

        def first_row():
            """The dashboard's band around its first recent board."""
            width, _, rgb = screenshot(program.window)
            top, bottom = FIRST_ROW[1] - 20, FIRST_ROW[1] + 20
            return [rgb[(y * width + SIDEBAR + 1) * 3:(y + 1) * width * 3] for y in range(top, bottom)]

        dashboard = first_row()

        program.click(*NAV_BOARDS)
        program.focus('importButton')
        program.key('space')
        program.focus('importPick')
        program.key('space')
        title = '^Выберите файл доски$'
        dialog = wait_for(lambda: xdotool('search', '--name', title), what='the file dialog').split()[0]
        xdotool('windowfocus', '--sync', dialog)
        xdotool('key', '--window', dialog, 'Escape')
        wait_for(lambda: not xdotool('search', '--name', title), what='the dialog closed')
        # The import card closed by a press on its backdrop, which dims the window.
        program.click(20, 300)

        def undimmed():
            width, _, rgb = screenshot(program.window)
            return width if tuple(rgb[(300 * width + 100) * 3:(300 * width + 100) * 3 + 3]) == (0xFF, 0xFF, 0xFF) else None

        width = wait_for(undimmed, what='the import card closed')
        program.click(*NAV_DASHBOARD)
        wait_for(lambda: first_row() == dashboard, what='the dashboard again')
        dots = first_row_dots(width)
        program.click(*dots)
        left, top = dots[0] - 220, dots[1]

        def menu_shown():
            count, box = colour_box(screenshot(program.window, 'dialog-size-menu'), DANGER, step=1, tolerance=8)
            return box if count > 8 else None

        x0, y0, x1, y1 = wait_for(menu_shown, what='the board menu')
        self.assertTrue(left <= x0 and x1 <= left + 220 and top <= y0 and y1 <= top + 232, (left, top, x0, y0, x1, y1))
        # Past the half second after which a resize is written.
        time.sleep(1.0)
        with open(path) as file:
            self.assertEqual(file.read(), before)
        self.assertEqual(os.stat(path).st_mtime, written)
        self.assertEqual(program.close(), 0)


class HomeLists(unittest.TestCase):
    """The boards section over 40 boards in 3 projects: the table form kept across a restart, its
    order and project filter; then the account page's save and a picture too large to send."""

    def test_boards_in_a_table_sorted_and_filtered_and_the_account_page(self):
        service = Service('lists')
        self.addCleanup(service.stop)
        token = service_json(service, 'POST', '/login', body={'email': 'anna@example.test',
                                                              'password': 'anna-dev-password'})['access_token']
        projects = [service_json(service, 'POST', '/projects', token, {'name': name})['id']
                    for name in ('Alpha', 'Beta', 'Gamma')]
        for i in range(40):
            service_json(service, 'POST', '/boards', token, {'project_id': projects[i % 3], 'title': f'Board {39 - i:02}',
                                                             'visibility': 'private'})
        big = os.path.join(WORK, 'big-picture.png')
        with open(big, 'wb') as out:
            out.write(b'\x89PNG\r\n\x1a\n' + bytes(6 * 1024 * 1024))
        program = Program('lists', service.base, window_file='{"width": 1280, "height": 720}',
                          env={'VARKEL_TEST_PICK_FILE': big})
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        program.sign_in('anna@example.test', 'anna-dev-password')
        program.wait_line('board list: 42 boards')
        program.click(*NAV_BOARDS)
        program.focus('listToggle')
        program.key('space')
        program.focus('boardRow:Board 00')
        screenshot(program.window, 'boards-list')

        # By name, then only Beta's boards (every third from the second): the first is Board 02.
        program.focus('boardSort')
        program.key('Down')
        program.focus('boardFilter')
        program.type('B')
        program.focus('boardRow:Board 02')
        with open(os.path.join(program.folder, 'prefs.json')) as prefs:
            self.assertEqual(json.load(prefs)['boardView'], 'list')
        self.assertEqual(program.close(), 0)

        program = Program('lists', service.base, keep=True, env={'VARKEL_TEST_PICK_FILE': big})
        self.addCleanup(lambda: program.process.poll() is not None or program.close())
        program.wait_line('board list: 42 boards')
        program.click(*NAV_BOARDS)
        program.focus('boardRow:Roadmap')

        # The account page through the account menu: a new display name saved.
        _, height, _ = screenshot(program.window)
        program.click(SIDEBAR // 2, height - 10 - 22)
        program.focus('accountSettings')
        program.key('space')
        program.focus('displayName')
        program.key('ctrl+a')
        program.type('Anna K')
        program.focus('profileSave')
        service.clear_requests()
        program.key('space')
        wait_for(lambda: service_json(service, 'GET', '/me', token).get('username') == 'Anna K', what='the new name')

        # The avatar, the letter on a blue disc 64 across right of the sidebar, pressed: a picture
        # over 5 MB is refused before any request.
        def avatar():
            width, height, rgb = screenshot(program.window)
            content = (width - SIDEBAR, height, b''.join(rgb[(y * width + SIDEBAR) * 3:(y + 1) * width * 3]
                                                         for y in range(height)))
            count, (x0, y0, x1, y1) = colour_box(content, ACCENT, step=1, tolerance=2)
            return (SIDEBAR + x0, y0, SIDEBAR + x1, y1) if count > 2000 else None

        x0, y0, x1, y1 = wait_for(avatar, what='the avatar')
        screenshot(program.window, 'account-page')
        self.assertAlmostEqual(x1 + 1 - x0, 64, delta=2)
        self.assertAlmostEqual(y1 + 1 - y0, 64, delta=2)
        service.clear_requests()
        program.click((x0 + x1) // 2, (y0 + y1) // 2)
        program.wait_line('Файл больше 5 МБ')
        self.assertFalse([r for r in service.requests() if r['method'] != 'GET'], service.requests())
        self.assertEqual(program.close(), 0)


class ClipboardTasks(unittest.TestCase):
    def xclip_out(self):
        return subprocess.run(['xclip', '-o', '-selection', 'clipboard'], capture_output=True, text=True,
                              timeout=60).stdout

    def probe_read(self):
        return subprocess.run([PROBE, 'read'], capture_output=True, text=True, timeout=60).stdout.strip()

    def test_text_written_by_the_task_reads_back_and_an_image_reads_as_none(self):
        text = 'Привет, доска: ёж'
        writer = subprocess.Popen([PROBE, 'write', text], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(writer.stdout.readline().strip(), 'written')
            self.assertEqual(self.xclip_out(), text)
            self.assertEqual(self.probe_read(), 'text:' + text)
        finally:
            writer.stdin.close()
            writer.wait(timeout=60)

        image = os.path.join(WORK, 'clipboard.png')
        subprocess.run(['convert', '-size', '8x8', 'xc:red', image], check=True)
        holder = subprocess.Popen(['xclip', '-selection', 'clipboard', '-t', 'image/png', '-i', image, '-quiet'])
        try:
            self.assertEqual(self.probe_read(), 'none')
        finally:
            holder.kill()
            holder.wait()



# The blocks of one text box's structural text as the service keeps it, one line each.
READ_TEXT = SIGN_IN + r"""
const [id] = rest
const answer = await fetch(`${api}/boards/${board}/export`, { headers: { authorization: `Bearer ${token}` } })
Y.applyUpdate(doc, Buffer.from(JSON.parse(Buffer.from(await answer.arrayBuffer()).toString()).document, 'base64'))
const content = doc.getMap('entities').get(id).get('components').get('text.content').get('content')
const lines = content.toArray().map((block) =>
  block.toArray().map((text) => text.toDelta().map((chunk) => chunk.insert).join('')).join(''))
process.stdout.write(lines.join('\n'))
"""


class ClipboardOnBoard(unittest.TestCase):
    """Ctrl+C and Ctrl+V on a board through the X server's clipboard: a shape copied and pasted under
    the pointer as one commit, a picture on the clipboard pasting nothing, and a list another
    program wrote with Windows line ends pasted into an edited text."""

    def xclip_out(self):
        return subprocess.run(['xclip', '-o', '-selection', 'clipboard'], capture_output=True, text=True,
                              timeout=60).stdout

    def text_of(self, service, board, entity):
        return subprocess.run(['node', '--input-type=module', '-e', READ_TEXT, service.base, board, entity],
                              cwd=os.path.join(ROOT, 'tools/board-service'), capture_output=True, text=True,
                              check=True, timeout=60).stdout

    def test_a_shape_copied_and_pasted_and_a_list_pasted_into_a_text(self):
        service = board_service(self, 'paste')
        fields = {'x': 100, 'y': 330, 'width': 700, 'fontSize': 72, 'color': '#DC2626', 'fontId': 'roboto', 'padding': 8}
        subprocess.run(['node', '--input-type=module', '-e', COMMIT_TEXT, service.base, 'b-roadmap', '4294967320',
                        json.dumps(fields), 'Hello there'],
                       cwd=os.path.join(ROOT, 'tools/board-service'), check=True, timeout=60)
        program = signed_in(service, 'paste')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE, RED, pixels=300)
        rest = at_rest(program)
        yellow_pixels, (yx0, yy0, yx1, yy1) = colour_box(rest, YELLOW)
        _, (bx0, by0, bx1, by1) = colour_box(rest, BLUE)

        # The board takes the click and the key from one queue, in the order they came.
        program.click((yx0 + yx1) // 2, (yy0 + yy1) // 2)
        program.key('ctrl+c')
        payload = wait_for(lambda: '"schema_version":1' in self.xclip_out() and self.xclip_out(), what='the copied payload')
        self.assertIn('"source_board":"b-roadmap"', payload)

        # Under the pointer, right of the circle: a second yellow rectangle, one commit.
        head = board_head(service, 'b-roadmap')
        xdotool('mousemove', '--window', program.window, str(bx1 + 60 + (yx1 - yx0) // 2), str((by0 + by1) // 2))
        program.key('ctrl+v')
        wait_for(lambda: colour_box(screenshot(program.window), YELLOW)[0] > 1.8 * yellow_pixels,
                 what='the pasted rectangle on the screen')
        wait_for(lambda: board_head(service, 'b-roadmap') > head, what='the paste committed')
        time.sleep(1.0)
        self.assertEqual(board_head(service, 'b-roadmap'), head + 1)

        # A picture on the clipboard pastes nothing.
        image = os.path.join(WORK, 'paste.png')
        subprocess.run(['convert', '-size', '8x8', 'xc:red', image], check=True)
        holder = subprocess.Popen(['xclip', '-selection', 'clipboard', '-t', 'image/png', '-i', image, '-quiet'],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: 'image/png' in subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', 'TARGETS'],
                                                           capture_output=True, text=True, timeout=60).stdout,
                     what='the picture offered on the clipboard')
            program.key('ctrl+v')
            time.sleep(2.0)
            self.assertEqual(board_head(service, 'b-roadmap'), head + 1)
        finally:
            holder.kill()
            holder.wait()

        # A list another program wrote, pasted into the first word of the edited text.
        _, (rx0, ry0, rx1, ry1) = colour_box(screenshot(program.window), RED, step=1, tolerance=2)
        holder = subprocess.Popen(['xclip', '-selection', 'clipboard', '-quiet'], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        holder.stdin.write(b'  - one\r\n2) two')
        holder.stdin.close()
        try:
            # Read back as text, the line end is the reader's.
            wait_for(lambda: self.xclip_out() == '  - one\n2) two', what='the list on the clipboard')
            xdotool('mousemove', '--window', program.window, str(rx0 + (rx1 - rx0) // 8), str((ry0 + ry1) // 2))
            xdotool('click', '--window', program.window, '--repeat', '2', '--delay', '120', '1')
            head = board_head(service, 'b-roadmap')
            program.key('ctrl+v')
            wait_for(lambda: board_head(service, 'b-roadmap') > head, what='the pasted text committed')
            # Through the shared text the lines go in as written, their carriage returns dropped;
            # list markers are rewritten only where a board edits text without it.
            wait_for(lambda: '  - one\n2) two' in self.text_of(service, 'b-roadmap', '4294967320'),
                     what='the list in the text')
            self.assertNotIn('\r', self.text_of(service, 'b-roadmap', '4294967320'))
        finally:
            holder.kill()
            holder.wait()
        self.assertEqual(program.close(), 0)


# The panel's white inside the frame of the selection toolbar.
WHITE = (0xFF, 0xFF, 0xFF)


def white_box_above(before, after, top):
    """The white pixels that came with the second screenshot in the band above `top`, as a box
    (x0, y0, x1, y1), or None: the board under the band is not white where the panel now is."""
    width, _, old = before
    _, _, new = after
    x0, y0, x1, y1 = width, top, -1, -1
    for y in range(max(top - 120, 0), max(top - 4, 0)):
        row = slice(y * width * 3, (y + 1) * width * 3)
        old_row, new_row = old[row], new[row]
        for x in range(0, width * 3, 3):
            if new_row[x:x + 3] == b'\xff\xff\xff' and old_row[x:x + 3] != new_row[x:x + 3]:
                px = x // 3
                x0, y0, x1, y1 = min(x0, px), min(y0, y), max(x1, px), max(y1, y)
    return (x0, y0, x1, y1) if x1 >= 0 else None



def toolbar_at_rest(program, before, top):
    """The selection toolbar's box above `top` once it has kept it for a second: while the
    font-loading indicator shows, the bar is a control wider (its controls are found from its
    right end)."""
    seen = {'box': None, 'since': 0.0}

    def bar_at_rest():
        box = white_box_above(before, screenshot(program.window), top)
        if box != seen['box']:
            seen.update(box=box, since=time.monotonic())
        steady = time.monotonic() - seen['since'] >= 1.0
        return box if box and steady and box[2] - box[0] > 300 else None

    return wait_for(bar_at_rest, what='the selection toolbar')

# One element of a board as the service keeps it, as JSON.
READ_ENTITY = SIGN_IN + r"""
const [id] = rest
const answer = await fetch(`${api}/boards/${board}/export`, { headers: { authorization: `Bearer ${token}` } })
Y.applyUpdate(doc, Buffer.from(JSON.parse(Buffer.from(await answer.arrayBuffer()).toString()).document, 'base64'))
process.stdout.write(JSON.stringify(doc.getMap('entities').get(id)?.toJSON() ?? null))
"""


def stored_entity(service, board, entity):
    return subprocess.run(['node', '--input-type=module', '-e', READ_ENTITY, service.base, board, entity],
                          cwd=os.path.join(ROOT, 'tools/board-service'), capture_output=True, text=True,
                          check=True, timeout=60).stdout


PINK_FILL = (0xE9, 0x1E, 0x63)


class SelectionToolbarOnScreen(unittest.TestCase):
    """The seed rectangle clicked: the selection toolbar above it, centred on it; a fill chosen in
    its fill popup reaches the service's document and the screen."""

    def test_the_toolbar_over_a_clicked_shape_and_a_fill_chosen_in_it(self):
        service = board_service(self, 'seltb')
        program = signed_in(service, 'seltb')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)
        before = at_rest(program)
        _, (yx0, yy0, yx1, yy1) = colour_box(before, YELLOW, step=1, tolerance=2)
        program.click((yx0 + yx1) // 2, (yy0 + yy1) // 2)

        # The bar is white where the board was not, its frame ending 22 above the selection,
        # centred on it unless that would take it past the board's left edge or over the tool bar
        # (50 wide at 12): then 4 right of the tool bar. The seed's shapes can hold text, so their
        # bar is the text controls and the shape's.
        bx0, by0, bx1, by1 = toolbar_at_rest(program, before, yy0)
        screenshot(program.window, 'selection-toolbar')
        self.assertAlmostEqual(by1 + 1 - by0, 40, delta=4)
        self.assertAlmostEqual(yy0 - (by1 + 1), 22, delta=3)
        centred = abs((bx0 + bx1) / 2 - (yx0 + yx1) / 2) <= 3
        self.assertTrue(centred or abs(bx0 - (12 + 50 + 4)) <= 2, (bx0, bx1, yx0, yx1))

        # "Заливка" is the ninth control from the bar's right end: after it a separator, then
        # copy link, link, delete, lock, back and forward, 32 wide and 6 apart; the row ends 6
        # inside the frame.
        program.click(bx1 - 4 - 6 * 32 - 5 * 6 - 6 - 1 - 6 - 16, (by0 + by1) // 2)
        swatch = wait_for(lambda: (lambda found: found[1] if found[0] > 200 else None)(
            colour_box(screenshot(program.window), PINK_FILL, step=1, tolerance=2)), what='the fill popup')
        shot = screenshot(program.window, 'fill-popup')
        # The fill palette in rows of nine 22 × 22 swatches 6 apart: "none", #FFEB3B, #FFC107, …,
        # and #2196F3 first in the second row. Each swatch's colour lies inside its border.
        cells = {colour: colour_box(shot, colour, step=1, tolerance=2)[1]
                 for colour in ((0xFF, 0xEB, 0x3B), (0xFF, 0xC1, 0x07), (0x21, 0x96, 0xF3))}
        (ax0, ay0, ax1, ay1), (bx0_, by0_, _, _), (cx0, cy0, _, cy1) = cells.values()
        self.assertAlmostEqual(ax1 + 1 - ax0, 20, delta=1)
        self.assertAlmostEqual(ay1 + 1 - ay0, 20, delta=1)
        self.assertEqual((bx0_ - ax0, by0_ - ay0), (28, 0))
        self.assertEqual((cx0 - ax0, cy0 - ay0), (-28, 28))
        self.assertEqual((swatch[0] - ax0, swatch[1] - ay0), (3 * 28, 0))
        head = board_head(service, 'b-roadmap')
        program.click((swatch[0] + swatch[2]) // 2, (swatch[1] + swatch[3]) // 2)
        wait_for(lambda: board_head(service, 'b-roadmap') > head, what='the fill committed')
        # The shape writes its fill under "fill", which its readers take before the seed's "fillColor".
        wait_for(lambda: json.loads(stored_entity(service, 'b-roadmap', RECT) or 'null') and json.loads(
            stored_entity(service, 'b-roadmap', RECT))['components']['shape']['fields'].get('fill') == '#E91E63',
                 what="the fill in the service's document")
        wait_for(lambda: colour_box(screenshot(program.window), PINK_FILL)[0] > 20000, what='the rectangle refilled')
        self.assertLess(colour_box(screenshot(program.window, 'fill-chosen'), YELLOW)[0], 200)

        # The custom colour's "+" under the palette and its caption opens the picker on the fill:
        # dragged out past the square's top right corner, the preview shows the hue at full
        # saturation and value, hsv(339.6, 1, 1).
        grid_x0, grid_y1 = cx0 - 1, cy1 + 1
        program.click(grid_x0 + 11, grid_y1 + 8 + 17 + 8 + 11)
        full = (0xFF, 0x00, 0x57)
        _, (qx0, qy0, qx1, qy1) = wait_for(lambda: (lambda found: found if found[0] > 20 else None)(
            colour_box(screenshot(program.window), full, step=1, tolerance=12)), what='the picker')
        xdotool('mousemove', '--window', program.window, str(qx1 - 60), str(qy0 + 60))
        xdotool('mousedown', '1')
        for step in range(1, 6):
            xdotool('mousemove', '--window', program.window, str(qx1 - 60 + 20 * step), str(qy0 + 60 - 20 * step))
            time.sleep(0.1)
        xdotool('mouseup', '1')

        def preview():
            # 30 × 30 inside a border, below the square, 140 high, and the hue bar 8 under it,
            # 14 high, which holds the colour too.
            width, height, rgb = screenshot(program.window)
            below = qy0 + 140 + 8 + 14 + 4
            count, box = colour_box((width, height - below, rgb[below * width * 3:]), full, step=1, tolerance=2)
            return box if count > 600 else None

        px0, py0, px1, py1 = wait_for(preview, what="the preview in the picked colour")
        screenshot(program.window, 'picker-corner')
        self.assertAlmostEqual(px1 + 1 - px0, 28, delta=2)
        self.assertAlmostEqual(py1 + 1 - py0, 28, delta=2)
        self.assertEqual(program.close(), 0)


def boris_cli(service, *args):
    """varkel-session as Boris, signed in with a folder of his own."""
    env = dict(os.environ, VARKEL_API=service.base, VARKEL_TOKEN_STORE='file',
               VARKEL_SESSION_FILE=os.path.join(service.data + '-boris', 'session.json'),
               VARKEL_PASSWORD='boris-dev-password', VARKEL_LOG='error')
    done = subprocess.run([SESSION_CLI, *args], env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f'varkel-session {" ".join(args)}: {done.stdout}{done.stderr}')
    return done.stdout


VOTE_DOT = (0xE2, 0xE8, 0xF0)
# The seed rectangle under a voting dialog's backdrop of black at 20 %, and a secondary button.
DIMMED_YELLOW = (0xCC, 0xAE, 0x52)
CLOSE_BUTTON = (0xF1, 0xF5, 0xF9)


class VotingOnScreen(unittest.TestCase):
    """Boris starts a voting on Anna's board: her window invites her, she joins and sees her vote
    left, and the ranking once he ends it."""

    def test_an_invitation_joined_and_the_results_when_it_ends(self):
        service = board_service(self, 'voting')
        subprocess.run(['rm', '-rf', service.data + '-boris'], check=True)
        boris_cli(service, 'login', 'boris@example.test')
        program = signed_in(service, 'voting')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)

        def board_area():
            width, height, rgb = screenshot(program.window)
            return width, height - TAB_TOP, rgb[TAB_TOP * width * 3:]

        def centred_card(card_width):
            """The white card centred over the dimmed board, as wide as asked, or None."""
            board = board_area()
            count, (x0, y0, x1, y1) = colour_box(board, WHITE, step=1, tolerance=0)
            found = count > card_width * 100 and abs(x1 + 1 - x0 - card_width) <= 2
            return (board, (x0, y0, x1, y1)) if found and abs((x0 + x1) / 2 - board[0] / 2) <= 2 else None

        # One vote each, on the two seed shapes.
        boris_cli(service, 'vote', 'b-roadmap', 'start', RECT, ELLIPSE)
        board, (cx0, cy0, cx1, cy1) = wait_for(lambda: centred_card(400), what='the invitation card')
        screenshot(program.window, 'voting-invitation')
        count, (px0, py0, px1, py1) = colour_box(board, PURPLE, step=1, tolerance=2)
        self.assertGreater(count, 500, '"Участвовать" not drawn')
        self.assertTrue(cx0 < px0 and px1 < cx1 and cy0 < py0 and py1 < cy1, ((px0, py0, px1, py1), (cx0, cy0, cx1, cy1)))

        program.click((px0 + px1) // 2, TAB_TOP + (py0 + py1) // 2)

        def banner_dot():
            board = board_area()
            count, (x0, y0, x1, y1) = colour_box(board, VOTE_DOT, step=1, tolerance=1)
            return (x0, y0, x1, y1) if count > 300 and not centred_card(400) else None

        x0, y0, x1, y1 = wait_for(banner_dot, what="the banner's vote dot")
        screenshot(program.window, 'voting-banner')
        width, height, _ = board_area()
        # One dot, 28 across, in the bottom left corner.
        self.assertAlmostEqual(x1 + 1 - x0, 28, delta=2)
        self.assertAlmostEqual(y1 + 1 - y0, 28, delta=2)
        self.assertLess(x1, width / 2)
        self.assertGreater(y0, height / 2)

        boris_cli(service, 'vote', 'b-roadmap', 'end')

        def results():
            """The ranking straight on the dimmed board, 420 wide and centred: its close button
            ends the title row."""
            board = board_area()
            dimmed = colour_box(board, DIMMED_YELLOW, tolerance=3)[0] > 2000
            count, box = colour_box(board, CLOSE_BUTTON, step=1, tolerance=1)
            return box if dimmed and count > 1500 else None

        _, _, close_x1, _ = wait_for(results, what='the results panel')
        screenshot(program.window, 'voting-results')
        self.assertAlmostEqual(close_x1 + 1, width / 2 + 210, delta=3)
        self.assertEqual(program.close(), 0)


CLIP_RED = (0xFF, 0x00, 0x00)
# The clip's red under the control bar's black of 55 %.
BAR_RED = (0x73, 0x00, 0x00)
VIDEO = '4294967330'


class VideoPlayedOnScreen(unittest.TestCase):
    """A video card of "Roadmap" clicked: the clip plays over it, and the bar's pause button holds
    its picture. add-media only uploads and prints the record a board would place, so the card is
    committed here the way the board's tools commit it."""

    def test_a_clicked_video_card_plays_over_itself_and_the_bar_pauses_it(self):
        service = board_service(self, 'video')
        clip = os.path.join(WORK, 'moving-square.mp4')
        # Red with a white square sliding across it: a moving picture tells playback from the poster.
        subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=red:s=320x240:r=25:d=20',
                        '-f', 'lavfi', '-i', 'color=c=white:s=40x40:r=25:d=20', '-f', 'lavfi',
                        '-i', 'sine=frequency=440:duration=20', '-filter_complex',
                        "[0][1]overlay=x='mod(t*60,280)':y=100:eval=frame[v]", '-map', '[v]', '-map', '2',
                        '-pix_fmt', 'yuv420p', '-shortest', '-movflags', '+faststart', clip], check=True, timeout=120)
        placed = json.loads([line for line in session_cli(service, 'add-media', 'b-roadmap', 'video', clip).splitlines()
                             if line.startswith('{')][-1])
        self.assertEqual(placed['kind'], 'video')
        record = {key: value for key, value in placed['record'].items() if key != 'spawn'}
        record.update({'type': 'video.source', 'x': 100, 'y': 420, 'width': 320, 'height': 240})
        commit_elements(service, 'b-roadmap', {VIDEO: [record]})

        program = signed_in(service, 'video', window_file='{"width": 1280, "height": 1000}')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        _, (yx0, yy0, yx1, yy1), _ = wait_shown(program, YELLOW, BLUE)
        # The poster shows the clip's red before anything plays.
        wait_for(lambda: colour_box(screenshot(program.window), CLIP_RED, tolerance=12)[0] > 2000, what='the poster')
        # Positions are centres: the card's lies 340 units below the rectangle's.
        zoom = (yx1 + 1 - yx0) / 240
        cx, cy = round((yx0 + yx1) / 2), round((yy0 + yy1) / 2 + 340 * zoom)
        # The first click selects the card, the next one plays it.
        program.click(cx, cy)
        time.sleep(1.0)
        program.click(cx, cy)

        # The bar along the card's bottom edge, the clip's red under its black. The poster's duration
        # badge has that red too, but spans a fifth of the card: the bar is told by its width.
        card_width = 320 * zoom

        def bar_found():
            found = colour_box(screenshot(program.window), BAR_RED, step=1, tolerance=10)
            x0, _, x1, _ = found[1]
            return found if found[0] > 2000 and x1 + 1 - x0 > card_width * 0.9 else None

        _, (bx0, by0, bx1, by1) = wait_for(bar_found, what='the control bar')

        def card(name=None):
            """The picture above the bar."""
            width, _, rgb = screenshot(program.window, name)
            top = by0 - round((bx1 - bx0) * 0.6)
            return b''.join(rgb[(y * width + bx0 + 4) * 3:(y * width + bx1 - 4) * 3] for y in range(top, by0 - 2))

        # Playing: red over the card and the square moving from one picture to the next.
        pictures = [card()]

        def moving():
            pictures.append(card())
            return pictures[-1] != pictures[-2]

        wait_for(moving, what='the clip playing over its card')
        self.assertGreater(colour_box(screenshot(program.window, 'video-playing'), CLIP_RED, tolerance=12)[0], 20000)

        # The bar's pause button comes first in the bar. Were the press to reach the board as well,
        # the selected card's own click would start the clip again.
        bar = by1 + 1 - by0
        gap = min(max(bar * 0.28, 4), 10)
        program.click(round(bx0 + gap + (bar * 0.5 + 8) / 2), (by0 + by1) // 2)
        held = [card()]

        def still():
            time.sleep(0.3)
            held.append(card())
            return held[-1] == held[-2]

        wait_for(still, what='the paused picture')
        paused = card('video-paused')
        time.sleep(1.0)
        self.assertEqual(card(), paused, 'the paused picture changed')
        # Still the player's picture under its bar, not the card's poster.
        self.assertGreater(colour_box(screenshot(program.window), BAR_RED, step=1, tolerance=10)[0], 2000)
        self.assertEqual(program.close(), 0)


def moving_block_gif(side, frames, block, delay_cs=10):
    """A GIF of side x side pixels whose frames each paint one orange square of `block` pixels,
    at the left and the right of the picture in turn, cleared after each frame: a file of a few
    hundred kilobytes that decodes to frames x side x side pixels."""
    def lzw(pixels):
        # Every pixel a literal 3-bit code, the table cleared after each two before it grows
        # past them: valid for every reader, if not small.
        bits, count, out = 0, 0, bytearray()
        for i in range(0, pixels, 2):
            for code in (4, 1, 1) if i + 1 < pixels else (4, 1):
                bits |= code << count
                count += 3
        bits |= 5 << count
        count += 3
        out += bits.to_bytes((count + 7) // 8, 'little')
        blocks = bytearray([2])
        for at in range(0, len(out), 255):
            chunk = out[at:at + 255]
            blocks += bytes([len(chunk)]) + chunk
        return bytes(blocks + b'\0')

    def u16(value):
        return value.to_bytes(2, 'little')

    data = bytearray(b'GIF89a' + u16(side) + u16(side) + bytes([0x80, 0, 0]) + bytes([0, 0, 0, 0xFF, 0x7F, 0x00]))
    square = lzw(block * block)
    top = (side - block) // 2
    for i in range(frames):
        left = side // 8 if i % 2 == 0 else side - side // 8 - block
        # Restored to the background after it shows, the index 0 transparent.
        data += bytes([0x21, 0xF9, 4, 0x09]) + u16(delay_cs) + bytes([0, 0])
        data += bytes([0x2C]) + u16(left) + u16(top) + u16(block) + u16(block) + bytes([0]) + square
    return bytes(data + b'\x3b')


def ten_moving_pictures(test, service):
    """Ten 1000 x 1000 pictures of 64 frames, each a file of its own uploaded as the board's
    tools upload one, placed at 300 x 300 right of the seed's shapes."""
    gif = moving_block_gif(1000, 64, 120)
    elements = {}
    for i in range(10):
        path = os.path.join(WORK, f'moving{i}.gif')
        with open(path, 'wb') as out:
            out.write(gif)
        placed = json.loads([line for line in session_cli(service, 'add-media', 'b-roadmap', 'image', path).splitlines()
                             if line.startswith('{')][-1])
        test.assertEqual(placed['kind'], 'image')
        record = {key: value for key, value in placed['record'].items() if key != 'spawn'}
        record.update({'type': 'image.source', 'width': 300, 'height': 300,
                       'x': 750 + (i % 5) * 320, 'y': 60 + (i // 5) * 320})
        elements[str(4294967340 + i)] = [record]
    commit_elements(service, 'b-roadmap', elements)


class AnimatedPicturesOnScreen(unittest.TestCase):
    """A board of ten large animated pictures, as careless users fill one: it opens beside the
    seed's shapes, and the pictures play (their squares seen at both places)."""

    def test_a_board_of_ten_large_animated_pictures_opens_and_plays(self):
        service = board_service(self, 'gifs')
        ten_moving_pictures(self, service)
        program = signed_in(service, 'gifs')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)
        places = set()

        def both_places():
            count, box = colour_box(screenshot(program.window), ORANGE, step=1, tolerance=8)
            # All ten in step: the squares' left edge tells the frame shown.
            if count > 100:
                places.add(box[0] // 20)
            return len(places) >= 2

        wait_for(both_places, what='the pictures playing')
        self.assertEqual(program.close(), 0)


class LivePage(unittest.TestCase):
    """An embed's live page over the yellow rectangle, asked for as a card would, following a pan."""

    def test_a_live_page_shows_over_its_selected_element_and_follows_a_pan(self):
        handler = functools.partial(http.server.SimpleHTTPRequestHandler,
                                    directory=os.path.join(ROOT, 'desktop/qt/tests/web'))
        handler.log_message = lambda *args: None
        pages = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=pages.serve_forever, daemon=True).start()
        self.addCleanup(pages.shutdown)
        service = board_service(self, 'live-page')
        env = {'VARKEL_TEST_SURFACE': f'{RECT} http://127.0.0.1:{pages.server_address[1]}/target.html'}
        # Chromium refuses its sandbox to root: only then, and only here, is it turned off.
        if os.geteuid() == 0:
            env['QTWEBENGINE_DISABLE_SANDBOX'] = '1'
        program = Program('live-page', service.base, window_file='{"width": 1280, "height": 720}', env=env)
        self.addCleanup(program.close)
        program.sign_in('anna@example.test', 'anna-dev-password')
        program.wait_line('board list: 2 boards')
        at_rest(program)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW)
        _, yellow = colour_box(at_rest(program), YELLOW)
        # Shown once its element is selected: the page's red over the rectangle, its bounds the
        # element's with the stroke.
        program.click((yellow[0] + yellow[2]) // 2, (yellow[1] + yellow[3]) // 2)
        _, red = wait_shown(program, PAGE_RED, name='live-page')
        for ours, its in zip(red, yellow):
            self.assertAlmostEqual(ours, its, delta=8)
        # The board dragged with the secondary button, below the page: the page goes with the board
        # as the circle does.
        _, blue = wait_shown(program, BLUE)
        x, y = (yellow[0] + yellow[2]) // 2, yellow[3] + 120
        xdotool('mousemove', '--window', program.window, str(x), str(y), 'mousedown', '3')
        for step in range(1, 11):
            xdotool('mousemove', '--window', program.window, str(x - 8 * step), str(y - 4 * step))
            time.sleep(0.05)
        xdotool('mouseup', '3')

        def moved():
            shot = screenshot(program.window)
            page, circle = colour_box(shot, PAGE_RED)[1], colour_box(shot, BLUE)[1]
            return (page, circle) if abs(circle[1] - blue[1]) > 10 and abs(page[1] - red[1]) > 10 else None

        wait_for(moved, what='the page following the pan')
        at_rest(program)
        page, circle = (colour_box(screenshot(program.window, 'live-page-panned'), colour)[1] for colour in (PAGE_RED, BLUE))
        self.assertAlmostEqual(page[0] - red[0], circle[0] - blue[0], delta=4)
        self.assertAlmostEqual(page[1] - red[1], circle[1] - blue[1], delta=4)
        # The pages' layer was stacked below the window's dialogs (Qt names a failed attempt).
        self.assertNotIn('Cannot stack', program.text())


class ProviderSignIn(unittest.TestCase):
    """The local service's provider page in the sign-in view: "Войти" signs in, the close button
    gives up."""

    def program(self, name):
        service = yandex_service(self, name)
        env = {'QTWEBENGINE_DISABLE_SANDBOX': '1'} if os.geteuid() == 0 else {}
        program = Program(name, service.base, window_file='{"width": 1280, "height": 720}', env=env)
        self.addCleanup(program.close)
        program.focus('yandexButton')
        program.key('space')
        # The provider's page over the window: our close button, slate on its white.
        wait_for(lambda: colour_box(screenshot(program.window), (0x23, 0x2C, 0x3F), step=1, tolerance=12)[0] > 400,
                 what='the provider page')
        return program

    def test_the_provider_page_signs_in(self):
        program = self.program('provider')
        # "Войти", the page's only button, at the body's margin.
        program.click(24, 18)
        program.wait_line('board list: 2 boards')
        self.assertIn('signed in', program.lines('varkel::update]'))

    def test_its_close_button_returns_to_the_sign_in_screen(self):
        program = self.program('provider-cancel')
        program.click(1280 - 14 - 20, 14 + 20)
        program.wait_line('sign-in failed: Вход отменён')
        program.focus('yandexButton')


if __name__ == '__main__':
    unittest.main()
