#!/usr/bin/env python3
"""varkel under a virtual X server, against the local board service: the window, the sign-in
providers, the Tab keys, the window file after resizes, the close by SIGTERM or SIGINT, and the
clipboard tasks on the X server's clipboard.
Run by CTest inside xvfb-run: e2e.py VARKEL SOURCE_ROOT WORK_DIR CLIPBOARD_PROBE."""
import json
import os
import signal
import socket
import subprocess
import sys
import time
import unittest
import urllib.request

VARKEL, ROOT, WORK, PROBE = sys.argv[1:5]
# A fresh build has no work folder yet, and the cases may run in any order.
os.makedirs(WORK, exist_ok=True)
del sys.argv[1:5]


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(condition, seconds=10.0, what='condition'):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f'timed out waiting for {what}')


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True).stdout.strip()


class Service:
    def __init__(self, name):
        self.port = free_port()
        self.base = f'http://127.0.0.1:{self.port}'
        data = os.path.join(WORK, name + '-service')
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

    def requests(self):
        with urllib.request.urlopen(self.base + '/_control/requests', timeout=5) as answer:
            return json.load(answer)

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Program:
    """One run of varkel with its own session folder and a debug log of the desktop targets."""

    def __init__(self, name, api, window_file=None):
        self.folder = os.path.join(WORK, name)
        subprocess.run(['rm', '-rf', self.folder], check=True)
        os.makedirs(self.folder)
        if window_file is not None:
            with open(os.path.join(self.folder, 'window.json'), 'w') as out:
                out.write(window_file)
        self.log_path = os.path.join(self.folder, 'varkel.log')
        env = dict(os.environ, VARKEL_API=api, VARKEL_SESSION_FILE=os.path.join(self.folder, 'session.json'),
                   VARKEL_LOG='warn,varkel::update=debug,varkel::desktop=debug', VARKEL_LOG_STYLE='never',
                   QSG_RHI_BACKEND='opengl', LIBGL_ALWAYS_SOFTWARE='1')
        self.log = open(self.log_path, 'w')
        self.process = subprocess.Popen([VARKEL], env=env, stderr=self.log)
        self.window = wait_for(lambda: xdotool('search', '--all', '--pid', str(self.process.pid), '--name', '^Varkel$'),
                               what='the window').split()[0]
        wait_for(lambda: 'sign-in providers' in self.text(), what='the providers answer')

    def text(self):
        with open(self.log_path) as log:
            return log.read()

    def lines(self, marker):
        return [line.split(marker, 1)[1].strip() for line in self.text().splitlines() if marker in line]

    def close(self, how=signal.SIGTERM):
        self.process.send_signal(how)
        status = self.process.wait(timeout=10)
        self.log.close()
        return status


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
        screenshot = os.path.join(WORK, 'sign-in.png')
        subprocess.run(['import', '-window', program.window, screenshot], check=True)
        self.assertEqual(program.close(), 0)
        self.assertFalse([r for r in self.service.requests() if '/view' in r.get('path', '')])

    def test_service_down_offers_the_browser_sign_in_with_a_warning(self):
        program = Program('down', f'http://127.0.0.1:{free_port()}')
        self.assertEqual(program.lines('sign-in providers:')[-1], 'google true, yandex false, vk false')
        self.assertIn('could not load public login settings', program.text())
        self.assertEqual(program.close(signal.SIGINT), 0)

    def test_tab_keys_move_focus_once_each(self):
        program = Program('keys', self.service.base)
        xdotool('windowactivate', '--sync', program.window)
        xdotool('windowfocus', '--sync', program.window)
        time.sleep(0.3)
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
            last = time.time()
            time.sleep(0.1)
        wait_for(lambda: os.path.exists(path), what='the window file')
        written = os.stat(path).st_mtime
        time.sleep(1.0)
        self.assertEqual(os.stat(path).st_mtime, written, 'written once')
        self.assertGreater(written - last, 0.45)
        self.assertLess(written - last, 1.2)
        with open(path) as file:
            self.assertEqual(file.read(), '{"height":740.0,"width":980.0}')
        self.assertEqual(program.close(), 0)


class ClipboardTasks(unittest.TestCase):
    def xclip_out(self):
        return subprocess.run(['xclip', '-o', '-selection', 'clipboard'], capture_output=True, text=True,
                              timeout=10).stdout

    def probe_read(self):
        return subprocess.run([PROBE, 'read'], capture_output=True, text=True, timeout=20).stdout.strip()

    def test_text_written_by_the_task_reads_back_and_an_image_reads_as_none(self):
        text = 'Привет, доска: ёж'
        writer = subprocess.Popen([PROBE, 'write', text], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(writer.stdout.readline().strip(), 'written')
            self.assertEqual(self.xclip_out(), text)
            self.assertEqual(self.probe_read(), 'text:' + text)
        finally:
            writer.stdin.close()
            writer.wait(timeout=10)

        image = os.path.join(WORK, 'clipboard.png')
        subprocess.run(['convert', '-size', '8x8', 'xc:red', image], check=True)
        holder = subprocess.Popen(['xclip', '-selection', 'clipboard', '-t', 'image/png', '-i', image, '-quiet'])
        try:
            self.assertEqual(self.probe_read(), 'none')
        finally:
            holder.kill()
            holder.wait()


if __name__ == '__main__':
    unittest.main()
