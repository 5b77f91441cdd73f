#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A second, deliberately plain implementation of the key and the cipher.

It exists to check the C++ engine from outside: it reads a 24-bit or 8-bit
palette BMP with its own reader, derives the key, and prints the values the golden tests
freeze (sums, offset, verdicts, key bytes, container bytes). Python floats
are IEEE doubles rounded after every operation, as the format requires.

usage: key_reference.py KEY.bmp [PLAINTEXT_LENGTH [EXTENSION]]
"""
import hashlib
import struct
import sys

MASK32 = 0xFFFFFFFF
MARKER = b'VRNOK'


def read_bmp(path):
    """An uncompressed bottom-up BMP of 24 bits, or of 8 with a palette."""
    data = open(path, 'rb').read()
    offset, header_size = struct.unpack_from('<II', data, 10)
    width, height, _, bpp = struct.unpack_from('<iiHH', data, 18)
    assert bpp in (8, 24) and height > 0
    palette = [(data[at + 2], data[at + 1], data[at])
               for at in range(14 + header_size, offset, 4)]
    stride = (width * bpp // 8 + 3) & ~3
    # pixel[(x, y)] with y = 0 the bottom row, as (r, g, b)
    pix = {}
    for y in range(height):
        row = offset + y * stride
        for x in range(width):
            if bpp == 24:
                b, g, r = data[row + 3 * x: row + 3 * x + 3]
                pix[(x, y)] = (r, g, b)
            else:
                pix[(x, y)] = palette[data[row + x]]
    return width, height, pix


def to_int32(v):
    v &= MASK32
    return v - (1 << 32) if v & 0x80000000 else v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Key:
    def __init__(self, width, height, pix, transparent=None):
        """transparent: the (r, g, b) a read outside the picture gives, when
        the picture has a transparent colour."""
        self.w, self.h, self.pix = width, height, pix
        self.transparent = transparent
        self.offset = 0
        self.s1 = self.s2 = 1
        self.rng = 1
        self.index_pool = [0] * 800
        self.bit_pool = [0] * 33
        self.read_pos = 0
        self.refills = 0

    def colour(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.pix[(x, y)]
        return self.transparent or self.pix[(0, 0)]

    def uniform(self):
        s = self.s1
        r = 40014 * s - trunc_div(s, 53668) * 2147483563
        self.s1 = r + 2147483563 if r < 0 else r
        s = self.s2
        r = 40692 * s - trunc_div(s, 52774) * 2147483399
        self.s2 = r + 2147483399 if r < 0 else r
        z = self.s1 - self.s2
        if z < 1:
            z += 2147483562
        return z * 4.656613e-10

    def rand(self):
        self.rng = (self.rng * 214013 + 2531011) & MASK32
        return (self.rng >> 16) & 0x7FFF

    def refill_index_pool(self):
        self.index_pool = [self.rand() & 0xFF for _ in range(800)]
        self.refills = 0

    def refill_bit_pool(self):
        if self.refills >= 8:
            self.refill_index_pool()
        o = self.offset & 0xFF
        for n in range(11):
            x = int(self.uniform() * self.w)
            y = int(self.uniform() * self.h)
            r, g, b = self.colour(x, y)
            self.bit_pool[3 * n: 3 * n + 3] = [(r + o) % 256, (g + o) % 256, (b + o) % 256]
        self.read_pos = 0
        self.refills += 1

    def next_byte(self):
        if self.read_pos >= 800:
            self.refill_bit_pool()
        v = 0
        for i in range(8):
            p = self.index_pool[self.read_pos + i]
            v |= ((self.bit_pool[p // 8] >> (p % 8)) & 1) << i
        self.read_pos += 8
        return v

    def start(self):
        self.s1, self.s2 = to_int32(self.sum_rg), to_int32(self.sum_bg)
        self.rng = self.seed_sum
        self.refill_index_pool()
        self.refill_bit_pool()

    def derive(self):
        self.sum_rg = self.sum_bg = self.seed_sum = 0
        for i in range(self.h):
            for j in range(self.w):
                r, g, b = self.colour(i, j)
                self.sum_rg = (self.sum_rg + r * g) & MASK32
                self.sum_bg = (self.sum_bg + b * g) & MASK32
                self.seed_sum = (self.seed_sum + r + g + b) & MASK32
        self.start()
        self.offset = self.balance_offset()
        balance_ok = self.offset >= 0
        quality_ok = self.build_tables()
        return balance_ok, quality_ok

    def reset(self):
        self.start()
        return self.build_tables()

    def balance_offset(self):
        hist = [0.0] * 256
        for y in range(self.h):
            for x in range(self.w):
                for c in self.pix[(x, y)]:
                    hist[c] += 1.0
        n = float((3 * self.w * self.h) & MASK32)
        pct = [(hist[v] / n) * 100.0 for v in range(256)]
        best, dev = 0, None
        for j in range(255):
            s = 0.0
            for v in range(256):
                s = s + float(bin((v + j) % 256).count('1')) * pct[v]
            e = 0.125 * s
            d = abs(50.0 - e)
            if dev is None or d < dev:
                best, dev = j, d
        return best if dev <= 1.0 else -1

    def build_tables(self):
        count = [[0] * 256 for _ in range(3)]
        pos = [[0] * 256 for _ in range(3)]
        for y in range(self.h):
            for x in range(self.w):
                for c, v in enumerate(self.pix[(x, y)]):
                    count[c][v] += 1
                    pos[c][v] = (pos[c][v] + x + y) & MASK32
        self.tables = [[0] * 256 for _ in range(3)]
        pixels = float((self.w * self.h) & MASK32)
        common = [0, 0, 0]
        for k in range(256):
            for c in range(3):
                self.tables[c][k] = (pos[c][k] + count[c][k]) % 256
            for c in range(3):
                if self.tables[c][k] == 0:
                    self.tables[c][k] = self.next_byte()
            for c in range(3):
                if (count[c][k] / pixels) * 100.0 > 0.05:
                    common[c] += 1
        return all(n >= 50 for n in common)

    def permutation(self, x, y, n):
        p = [-1] * n
        for i in range(n):
            slot = (x[i] ^ y[i]) % n
            while p[slot] != -1:
                slot = (slot + 1) % n
            p[slot] = i
        for k in range(n):
            u = self.next_byte()
            if (x[k] + y[k]) % 2:
                y[k] ^= u
            else:
                x[k] ^= u
        return p

    def encrypt_block(self, block):
        a, b, c = self.tables
        p1 = self.permutation(a, b, 256)
        p2 = self.permutation(b, c, len(block))
        t = [0] * len(block)
        for i, byte in enumerate(block):
            t[p2[i]] = p1[byte]
        return bytes(v ^ self.next_byte() for v in t)


def fingerprint(key):
    """Varnoka's key fingerprint, taken after reset (docs/format.md)."""
    h = hashlib.sha256(b'Varnoka key fingerprint 1')
    h.update(struct.pack('<6I', key.w, key.h, key.sum_rg, key.sum_bg, key.seed_sum,
                         key.offset & MASK32))
    for table in key.tables:
        h.update(bytes(v & 0xFF for v in table))
    for y in range(key.h):
        h.update(b''.join(bytes(key.pix[(x, y)]) for x in range(key.w)))
    bits = int.from_bytes(h.digest()[:10], 'big')
    alphabet = '0123456789ABCDEFGHJKMNPQRSTVWXYZ'
    text = ''.join(alphabet[(bits >> (75 - 5 * i)) & 31] for i in range(16))
    return '-'.join(text[i:i + 4] for i in range(0, 16, 4))


def pattern(length):
    """The plaintext the golden test encrypts: byte i is (i * 7 + 3) mod 256."""
    return bytes((i * 7 + 3) % 256 for i in range(length))


def main():
    width, height, pix = read_bmp(sys.argv[1])
    length = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    ext = sys.argv[3].encode() if len(sys.argv) > 3 else b'txt'
    key = Key(width, height, pix)
    balance_ok, quality_ok = key.derive()
    print(f'size {width} x {height}')
    print(f'sumRG {key.sum_rg} sumBG {key.sum_bg} seedSum {key.seed_sum}')
    print(f'BalanceOffset {key.offset} balanceOk {int(balance_ok)} qualityOk {int(quality_ok)}')
    quality = key.reset()
    print(f'reset qualityOk {int(quality)}')
    print('TableA[0..7] ' + ' '.join(str(v) for v in key.tables[0][:8]))
    print('fingerprint ' + fingerprint(key))
    first = [key.next_byte() for _ in range(16)]
    print('first key bytes after reset ' + ' '.join(str(v) for v in first))
    key.reset()
    data = pattern(length)
    ext_block = (ext[:3] + bytes(4))[:3] + b'\0'
    out = key.encrypt_block(MARKER) + key.encrypt_block(ext_block)
    for i in range(0, length, 256):
        out += key.encrypt_block(data[i:i + 256])
    print(f'container of {length} bytes, extension {ext.decode()}: ' + out.hex())


if __name__ == '__main__':
    main()
