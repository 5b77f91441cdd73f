#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the container format vectors under tests/data/containers from the
plain reference implementation in key_reference.py.

It also writes the key pictures of the newer vectors under tests/data/key:
a tall 24-bit BMP, an 8-bit BMP whose palette is the grey ramp, and a wide
GIF with a transparent colour. Their pixels come from a fixed generator, so
running the script again writes the same bytes.

Each vector is a text file: '#' comment lines, then 'name: value' lines.
  key:        the key image, relative to tests/data
  expect:     ok | wrong key | damaged
  plain:      'pattern N' (byte i is (i * 7 + 3) mod 256) -- for ok vectors
  extension:  what was stored, as the plain file's extension
  restored:   the extension the restored file gets
  container:  the container's bytes in hex
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
import key_reference as ref  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), '..', '..', 'tests', 'data')


def seal(key_path, data, ext, key=None):
    """The container of `data`; the key is read from the BMP at key_path
    unless given."""
    if key is None:
        key = ref.Key(*ref.read_bmp(os.path.join(ROOT, key_path)))
    balance_ok, quality_ok = key.derive()
    assert balance_ok and quality_ok, key_path
    key.reset()
    ext_block = (ext[:3] + bytes(4))[:3] + b'\0'
    out = key.encrypt_block(ref.MARKER) + key.encrypt_block(ext_block)
    for i in range(0, len(data), 256):
        out += key.encrypt_block(data[i:i + 256])
    return out


class Noise:
    """A fixed sequence of bytes (a 32-bit linear congruential generator),
    the same on every Python."""

    def __init__(self, seed):
        self.state = seed

    def byte(self):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return self.state >> 24


def write_bmp(path, width, height, rows, palette=None):
    """rows[y][x], y = 0 the bottom row: (r, g, b) for 24 bits, an index for 8."""
    bpp = 24 if palette is None else 8
    stride = (width * bpp // 8 + 3) & ~3
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette or [])
    offset = 14 + 40 + len(table)
    pixels = b''
    for row in rows:
        line = b''.join(bytes((b, g, r)) for r, g, b in row) if bpp == 24 else bytes(row)
        pixels += line + bytes(stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bpp, 0, len(pixels), 2835, 2835,
                       len(palette or []), 0)
    with open(path, 'wb') as f:
        f.write(header + info + table + pixels)


def write_gif(path, width, height, top_down_indices, palette, transparent):
    """A GIF89a of 256 colours whose codes are all literals: a clear code
    every 250 of them keeps the codes 9 bits wide."""
    codes = []
    for i, index in enumerate(top_down_indices):
        if i % 250 == 0:
            codes.append(256)
        codes.append(index)
    codes.append(257)
    bits = 0
    for n, code in enumerate(codes):
        bits |= code << (9 * n)
    lzw = bits.to_bytes((9 * len(codes) + 7) // 8, 'little')
    blocks = b''.join(bytes((len(lzw[i:i + 255]),)) + lzw[i:i + 255]
                      for i in range(0, len(lzw), 255)) + b'\0'
    out = b'GIF89a' + struct.pack('<HHBBB', width, height, 0xF7, 0, 0)
    out += b''.join(bytes(c) for c in palette)
    out += bytes((0x21, 0xF9, 4, 0x01, 0, 0, transparent, 0))
    out += b'\x2c' + struct.pack('<HHHHB', 0, 0, width, height, 0) + bytes((8,)) + blocks
    out += b'\x3b'
    with open(path, 'wb') as f:
        f.write(out)


def make_key_pictures():
    """Writes the newer key pictures; returns their keys for the reference."""
    keys = {}
    noise = Noise(2026)
    # Taller than wide: the derivation's scan reads past the right edge, where
    # the golden key (wider than tall) reads past the top.
    w, h = 37, 61
    rows = [[(noise.byte(), noise.byte(), noise.byte()) for _ in range(w)] for _ in range(h)]
    write_bmp(os.path.join(ROOT, 'key', 'tall_key.bmp'), w, h, rows)
    keys['key/tall_key.bmp'] = None  # read back by the reference's own reader
    # 8 bits through a palette that is the grey ramp: the loader keeps such a
    # picture as it is, where it widens every other palette picture.
    w, h = 48, 48
    rows = [[noise.byte() for _ in range(w)] for _ in range(h)]
    write_bmp(os.path.join(ROOT, 'key', 'grey_palette_key.bmp'), w, h, rows,
              palette=[(i, i, i) for i in range(256)])
    keys['key/grey_palette_key.bmp'] = None
    # Wider than tall, with a transparent colour that is not the colour of
    # pixel (0, 0): reads past the top give the transparent colour.
    w, h = 64, 40
    palette = [(noise.byte(), noise.byte(), noise.byte()) for _ in range(256)]
    top_down = [noise.byte() for _ in range(w * h)]
    transparent = 77
    bottom_left = top_down[(h - 1) * w]
    assert palette[bottom_left] != palette[transparent]
    write_gif(os.path.join(ROOT, 'key', 'transparent_key.gif'), w, h, top_down, palette,
              transparent)
    pix = {(x, y): palette[top_down[(h - 1 - y) * w + x]] for y in range(h) for x in range(w)}
    keys['key/transparent_key.gif'] = ref.Key(w, h, pix, transparent=palette[transparent])
    return keys


def write(name, comment, fields):
    with open(os.path.join(ROOT, 'containers', name + '.vec'), 'w') as f:
        f.write(f'# {comment}\n')
        for k, v in fields:
            f.write(f'{k}: {v}\n')


def main():
    os.makedirs(os.path.join(ROOT, 'containers'), exist_ok=True)
    golden = 'key/golden_key.bmp'
    oks = [
        ('pattern_300_txt', 300, b'txt', 'txt', 'one full block and a final block of 44 bytes'),
        ('empty_file', 0, b'', '', 'an empty file gives the 9-byte header alone'),
        ('exactly_two_blocks_docx', 512, b'docx', 'doc', 'two full blocks, no final block; docx is cut to doc'),
        ('one_byte_gz', 1, b'gz', 'gz', 'a final block of one byte; a two-letter extension'),
        ('slash_in_extension', 20, b'a/b', 'a_b', 'a stored slash must not reach the file name'),
    ]
    for name, length, ext, restored, comment in oks:
        data = ref.pattern(length)
        write(name, comment, [('key', golden), ('expect', 'ok'), ('plain', f'pattern {length}'),
                              ('extension', ext.decode()), ('restored', restored),
                              ('container', seal(golden, data, ext).hex())])
    keys = make_key_pictures()
    pictures = [
        ('tall_key_bmp', 'key/tall_key.bmp', 'a key picture taller than wide'),
        ('grey_palette_key_bmp', 'key/grey_palette_key.bmp',
         'a key picture of 8 bits whose palette is the grey ramp'),
        ('transparent_key_gif', 'key/transparent_key.gif',
         'a GIF key whose transparent colour is what reads past its top give'),
    ]
    for name, path, comment in pictures:
        data = ref.pattern(600)
        write(name, comment, [('key', path), ('expect', 'ok'), ('plain', 'pattern 600'),
                              ('extension', 'bin'), ('restored', 'bin'),
                              ('container', seal(path, data, b'bin', keys[path]).hex())])
    other = seal('key/other_key.bmp', ref.pattern(40), b'txt')
    write('made_with_another_key', 'the marker does not decrypt under the golden key',
          [('key', golden), ('expect', 'wrong key'), ('container', other.hex())])
    full = seal(golden, ref.pattern(300), b'txt')
    write('cut_inside_extension_block', 'ends after 7 bytes, inside the extension block',
          [('key', golden), ('expect', 'damaged'), ('container', full[:7].hex())])
    write('shorter_than_marker', 'three bytes cannot hold the marker',
          [('key', golden), ('expect', 'wrong key'), ('container', full[:3].hex())])


if __name__ == '__main__':
    main()
