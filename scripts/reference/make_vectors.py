#!/usr/bin/env python3
"""Writes the container format vectors under tests/data/containers from the
plain reference implementation in key_reference.py.

Each vector is a text file: '#' comment lines, then 'name: value' lines.
  key:        the key image, relative to tests/data
  expect:     ok | wrong key | damaged
  plain:      'pattern N' (byte i is (i * 7 + 3) mod 256) -- for ok vectors
  extension:  what was stored, as the plain file's extension
  restored:   the extension the restored file gets
  container:  the container's bytes in hex
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import key_reference as ref  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), '..', '..', 'tests', 'data')


def seal(key_path, data, ext):
    width, height, pix = ref.read_bmp24(os.path.join(ROOT, key_path))
    key = ref.Key(width, height, pix)
    balance_ok, quality_ok = key.derive()
    assert balance_ok and quality_ok, key_path
    key.reset()
    ext_block = (ext[:3] + bytes(4))[:3] + b'\0'
    out = key.encrypt_block(ref.MARKER) + key.encrypt_block(ext_block)
    for i in range(0, len(data), 256):
        out += key.encrypt_block(data[i:i + 256])
    return out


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
