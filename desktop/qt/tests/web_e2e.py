#!/usr/bin/env python3
"""Qt WebEngine's live pages under a virtual X server: a surface over a fixed rectangle loads its
host page from the local board service and the embedded page from a second origin; the toolbar
drawn at the card's size; links, new windows and sign-in buttons in the frame handed to the
browser only after a press; the provider's page in the sign-in view gives the token and keeps no
cookie; its close button cancels.
Every wait for another process polls for up to a minute: the machine may be busy.
Run by CTest inside xvfb-run: web_e2e.py PROBE SOURCE_ROOT WORK_DIR."""
import functools
import http.server
import os
import queue
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

PROBE, ROOT, WORK = sys.argv[1:4]
os.makedirs(WORK, exist_ok=True)
del sys.argv[1:4]
sys.path.insert(0, os.path.join(ROOT, 'desktop/app/tests'))
from x_session import colour_box, free_port, wait_for, xdotool  # noqa: E402

# Chromium refuses its sandbox to root: only then, and only here, is it turned off.
ENGINE_ENV = {'QSG_RHI_BACKEND': 'opengl', 'LIBGL_ALWAYS_SOFTWARE': '1', 'VARKEL_LOG': 'debug',
              'VARKEL_LOG_STYLE': 'never'}
if os.geteuid() == 0:
    ENGINE_ENV['QTWEBENGINE_DISABLE_SANDBOX'] = '1'

# The toolbar's buttons: white at 0.12 over the toolbar's slate at 0.84 over the host page.
BUTTON = (46, 52, 66)
HOST_PAGE = (0x20, 0x20, 0x20)
GREEN = (0x30, 0xA0, 0x50)
RED = (0xC0, 0x30, 0x30)


def pixels(shot, colour, tolerance=8):
    """Every pixel of about the colour: how many, and their bounding box."""
    return colour_box(shot, colour, 1, tolerance)


class Service:
    """The local board service: the first origin, whose "/" a surface loads first."""

    def __init__(self):
        self.port = free_port()
        self.base = f'http://127.0.0.1:{self.port}'
        data = os.path.join(WORK, 'service')
        subprocess.run(['rm', '-rf', data], check=True)
        self.process = subprocess.Popen(['node', os.path.join(ROOT, 'tools/board-service/bin/board-service.mjs'),
                                         '--port', str(self.port), '--data', data],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.answers, what='the board service')

    def answers(self):
        try:
            with urllib.request.urlopen(self.base + '/server-settings/public', timeout=1):
                return True
        except OSError:
            return False

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Pages:
    """The test pages on a second origin."""

    def __init__(self):
        handler = functools.partial(http.server.SimpleHTTPRequestHandler,
                                    directory=os.path.join(ROOT, 'desktop/qt/tests/web'))
        handler.log_message = lambda *args: None
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.origin = f'http://127.0.0.1:{self.server.server_address[1]}'
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()


class Probe:
    def __init__(self, name, asset_base):
        self.log_path = os.path.join(WORK, name + '.log')
        self.log = open(self.log_path, 'w')
        self.process = subprocess.Popen([PROBE, asset_base], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True, env=dict(os.environ, **ENGINE_ENV))
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()
        self.expect('ready')
        self.window = wait_for(lambda: xdotool('search', '--all', '--pid', str(self.process.pid), '--name',
                                               '^web probe$'), what='the window').split()[0]

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip('\n'))

    def send(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()

    def expect(self, prefix, seconds=60.0):
        """The next line that starts with the prefix; the lines before it are skipped."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f'timed out waiting for {prefix!r}')
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line.startswith(prefix):
                return line

    def drain(self):
        seen = []
        while not self.lines.empty():
            seen.append(self.lines.get())
        return seen

    def click(self, x, y):
        xdotool('mousemove', '--window', self.window, str(x), str(y), 'click', '1')

    def shot(self, name=None):
        geometry = xdotool('getwindowgeometry', self.window).split('Geometry:')[1].split()[0]
        width, height = (int(v) for v in geometry.split('x'))
        rgb = subprocess.run(['import', '-window', self.window, '-depth', '8', 'rgb:-'], capture_output=True,
                             check=True).stdout
        if name is not None:
            subprocess.run(['import', '-window', self.window, os.path.join(WORK, name + '.png')], check=True)
        return width, height, rgb

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class WebViews(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()
        cls.pages = Pages()

    @classmethod
    def tearDownClass(cls):
        cls.pages.stop()
        cls.service.stop()

    def probe(self, name):
        probe = Probe(name, self.service.base)
        self.addCleanup(probe.close)
        return probe

    def surface(self, probe, x, y, width, height, page='frame.html'):
        probe.send(f'surface {x} {y} {width} {height} {self.pages.origin}/{page} https://example.test/card')
        self.assertEqual(probe.expect('activated'), 'activated')
        # The embedded page's green box, once it is drawn.
        return wait_for(lambda: (lambda s: s if pixels(s, GREEN)[0] > 0 else None)(probe.shot()),
                        what='the embedded page')

    def test_a_surface_shows_its_host_page_frame_and_toolbar(self):
        probe = self.probe('surface')
        shot = self.surface(probe, 100, 100, 600, 400)
        host, (x0, y0, x1, y1) = pixels(shot, HOST_PAGE)
        self.assertGreater(host, 100000)
        self.assertEqual((x0, y0, x1, y1), (100, 100, 699, 499))
        _, green = pixels(shot, GREEN)
        self.assertEqual(green, (120, 160, 319, 259))
        # Three 32 × 32 buttons, 6 apart, 5 inside the toolbar 8 from the top right corner.
        _, (bx0, by0, bx1, by1) = pixels(probe.shot('surface'), BUTTON)
        self.assertEqual((by1 - by0 + 1, bx1 - bx0 + 1), (32, 3 * 32 + 2 * 6))
        self.assertEqual((bx1, by0), (699 - 8 - 5, 100 + 8 + 5))

    def test_the_toolbar_follows_the_size_of_the_card(self):
        probe = self.probe('toolbar')
        self.surface(probe, 100, 100, 150, 80, 'frame.html?small')
        # Half size, about the top right corner: edges at half pixels blend into their neighbours.
        _, (bx0, by0, bx1, by1) = pixels(probe.shot('toolbar-small'), BUTTON)
        self.assertAlmostEqual(by1 - by0 + 1, 16, delta=1)
        self.assertAlmostEqual(bx1, 249 - 8 - 2.5, delta=1)
        self.surface(probe, 100, 100, 90, 200, 'frame.html?narrow')
        self.assertEqual(pixels(probe.shot('toolbar-narrow'), BUTTON)[0], 0)

    def test_links_and_windows_of_the_frame_go_to_the_browser_after_a_press(self):
        probe = self.probe('links')
        self.surface(probe, 100, 100, 600, 400)
        origin = self.pages.origin
        for (x, y), address in (((140, 295), f'{origin}/target.html'), ((140, 335), f'{origin}/target.html?blank'),
                                ((140, 375), f'{origin}/target.html?popup')):
            probe.drain()
            probe.click(x, y)
            self.assertEqual(probe.expect('open '), 'open ' + address)
        # The frame stayed where it was.
        time.sleep(1)
        shot = probe.shot('links')
        self.assertGreater(pixels(shot, GREEN)[0], 0)
        self.assertEqual(pixels(shot, RED)[0], 0)

    def test_a_sign_in_button_in_the_frame_opens_the_card_and_its_click_is_swallowed(self):
        probe = self.probe('frame-sign-in')
        self.surface(probe, 100, 100, 600, 400)
        probe.click(140, 415)
        self.assertEqual(probe.expect('open '), 'open https://example.test/card')
        time.sleep(1)
        self.assertEqual(pixels(probe.shot('frame-sign-in'), RED)[0], 0)

    def sign_in_page(self, probe):
        probe.send(f'oauth {self.service.base}/oauth/yandex?redirect=x {self.service.base}')
        self.assertEqual(probe.expect('signing in'), 'signing in')
        # The close button, slate on the provider's white page.
        return wait_for(lambda: pixels(probe.shot(), (0x23, 0x2C, 0x3F), 12)[0] > 400,
                        what='the sign-in page')

    def test_the_provider_page_gives_the_token_and_leaves_no_cookie(self):
        probe = self.probe('sign-in')
        self.sign_in_page(probe)
        probe.shot('sign-in')
        # "Войти", the page's only button, at the body's margin.
        probe.click(24, 18)
        token = probe.expect('oauth ')
        self.assertRegex(token, r'^oauth ok \S+$')
        probe.send('cookies')
        self.assertEqual(probe.expect('cookies'), 'cookies 0')

    def test_the_close_button_cancels_the_sign_in(self):
        probe = self.probe('cancel')
        self.sign_in_page(probe)
        probe.click(800 - 14 - 20, 14 + 20)
        self.assertEqual(probe.expect('oauth '), 'oauth error Вход отменён')


if __name__ == '__main__':
    unittest.main(verbosity=2)
