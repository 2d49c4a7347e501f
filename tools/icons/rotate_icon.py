#!/usr/bin/env python3
"""Draws the selection frame's 24 x 24 rotate handle: a white disc with a grey rim and a
blue three-quarter circular arrow, anti-aliased by 8 x 8 supersampling.

Usage: rotate_icon.py OUT.png
"""
import math
import struct
import sys
import zlib

SIZE = 24
SAMPLES = 8
BLUE = (59, 130, 246)
RIM = (160, 166, 176)


def coverage(inside):
    """Share of each pixel's samples for which inside(x, y) holds."""
    grid = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                        hits += 1
            row.append(hits / (SAMPLES * SAMPLES))
        grid.append(row)
    return grid


C = SIZE / 2


def disc(x, y):
    return math.hypot(x - C, y - C) <= 11.0


def rim(x, y):
    return 10.0 <= math.hypot(x - C, y - C) <= 11.0


# The arc runs from -60 degrees round through 210 degrees (clockwise on screen), its head
# at the -60 degree end pointing along the direction of travel.
ARC_R, ARC_W = 6.0, 2.0
START, END = math.radians(-60.0), math.radians(210.0)


def arc(x, y):
    d = math.hypot(x - C, y - C)
    if abs(d - ARC_R) > ARC_W / 2:
        return False
    a = math.atan2(y - C, x - C)
    if a < START:
        a += 2 * math.pi
    return START + math.radians(40) <= a <= END


HEAD_ANGLE = START + math.radians(40)
tip_dir = (-math.sin(HEAD_ANGLE), math.cos(HEAD_ANGLE))  # tangent, towards decreasing angle
base = (C + ARC_R * math.cos(HEAD_ANGLE), C + ARC_R * math.sin(HEAD_ANGLE))
normal = (math.cos(HEAD_ANGLE), math.sin(HEAD_ANGLE))
HEAD = [
    (base[0] + normal[0] * 4.0, base[1] + normal[1] * 4.0),
    (base[0] - normal[0] * 4.0, base[1] - normal[1] * 4.0),
    (base[0] - tip_dir[0] * 5.0, base[1] - tip_dir[1] * 5.0),
]


def head(x, y):
    sign = None
    for i in range(3):
        (x0, y0), (x1, y1) = HEAD[i], HEAD[(i + 1) % 3]
        cross = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)
        s = cross >= 0
        if sign is None:
            sign = s
        elif s != sign:
            return False
    return True


def main():
    disc_cover = coverage(disc)
    rim_cover = coverage(rim)
    arrow_cover = coverage(lambda x, y: arc(x, y) or head(x, y))
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            colour = [255.0, 255.0, 255.0]
            for layer, cover in ((RIM, rim_cover[y][x]), (BLUE, arrow_cover[y][x])):
                colour = [c * (1 - cover) + l * cover for c, l in zip(colour, layer)]
            row += bytes(round(c) for c in colour) + bytes([round(255 * disc_cover[y][x])])
        rows.append(bytes(row))
    raw = zlib.compress(b''.join(rows), 9)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', raw) + chunk(b'IEND', b'')
    with open(sys.argv[1], 'wb') as out:
        out.write(png)


if __name__ == '__main__':
    main()
