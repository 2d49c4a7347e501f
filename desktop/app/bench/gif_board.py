#!/usr/bin/env python3
"""desktop gif_board: the program's peak resident set with a board of ten 1000 x 1000 pictures of
64 frames each (drawn at 300 x 300) open and playing, under a virtual X server against the local
board service. Prints one line:
  desktop gif_board gifs=10 peak_mb=<m>
Run as the end-to-end suites are: gif_board.py VARKEL SOURCE_ROOT WORK_DIR CLIPBOARD_PROBE
SESSION_CLI ASSET_ROOT."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
import e2e  # noqa: E402  (reads its arguments from the command line)
from x_session import colour_box, wait_for  # noqa: E402


class GifBoard(unittest.TestCase):
    def test_peak_memory_with_the_board_open(self):
        service = e2e.board_service(self, 'gif-bench')
        e2e.ten_moving_pictures(self, service)
        program = e2e.signed_in(service, 'gif-bench')
        self.addCleanup(program.close)
        program.click(*e2e.FIRST_ROW)
        e2e.wait_shown(program, e2e.YELLOW, e2e.BLUE)
        wait_for(lambda: colour_box(e2e.screenshot(program.window), e2e.ORANGE, step=1, tolerance=8)[0] > 100,
                 what='the pictures')
        # Playing for a while: frames kept are what they hold.
        time.sleep(5)
        with open(f'/proc/{program.process.pid}/status') as status:
            peak_kb = next(int(line.split()[1]) for line in status if line.startswith('VmHWM:'))
        print(f'desktop gif_board gifs=10 peak_mb={peak_kb // 1024}', flush=True)
        self.assertEqual(program.close(), 0)


if __name__ == '__main__':
    unittest.main()
