"""What the tests under a virtual X server share: free ports, polling waits, xdotool and the
colours of a screenshot."""
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(condition, seconds=60.0, what='condition'):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f'timed out waiting for {what}')


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True).stdout.strip()


def colour_box(shot, colour, step=2, tolerance=6):
    """About how many pixels have one colour, and their bounding box (x0, y0, x1, y1), from every
    step-th pixel of every step-th row."""
    width, height, rgb = shot
    r, g, b = colour
    count, x0, y0, x1, y1 = 0, width, height, -1, -1
    for y in range(0, height, step):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        for x in range(0, width * 3, 3 * step):
            if abs(row[x] - r) <= tolerance and abs(row[x + 1] - g) <= tolerance and abs(row[x + 2] - b) <= tolerance:
                px = x // 3
                count += step * step
                x0, y0, x1, y1 = min(x0, px), min(y0, y), max(x1, px), max(y1, y)
    return count, (x0, y0, x1, y1)
