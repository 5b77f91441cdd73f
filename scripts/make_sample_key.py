#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes a colourful, noisy 24-bit BMP that makes a good key.

The picture is made here, from a fixed seed, so it is the same on every
machine: a plasma of overlapping waves with grain on top.

usage: make_sample_key.py WIDTH HEIGHT SEED OUTPUT.bmp
"""
import math
import struct
import sys


def lcg(seed):
    state = seed & 0xFFFFFFFF
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield state >> 24


def pixels(width, height, seed):
    grain = lcg(seed)
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            u, v = x / width, y / height
            r = 128 + 100 * math.sin(6.0 * u + 3.0 * math.sin(4.0 * v))
            g = 128 + 100 * math.sin(5.0 * v + 2.0 * math.cos(7.0 * u) + 1.0)
            b = 128 + 100 * math.sin(9.0 * (u + v) + 2.0)
            noise = [next(grain) % 41 - 20 for _ in range(3)]
            r, g, b = (max(0, min(255, int(c + n))) for c, n in zip((r, g, b), noise))
            row += bytes((b, g, r))
        rows.append(row)
    return rows  # rows[0] is the top row as displayed


def write_bmp(path, width, height, rows):
    stride = (width * 3 + 3) & ~3
    image = bytearray()
    for row in reversed(rows):  # BMP stores the bottom row first
        image += row + bytes(stride - len(row))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(image), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + image)


def main():
    width, height, seed = (int(a) for a in sys.argv[1:4])
    write_bmp(sys.argv[4], width, height, pixels(width, height, seed))


if __name__ == '__main__':
    main()
