#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws the desktop program's icon and banner.

The icon is a framed little landscape, the kind of picture that serves as a
key, with a key laid across it; the banner is the band across the top of the
main dialog. Both are drawn here from shapes, so they can be remade on any
machine with Pillow and the Liberation fonts.

usage: make_ui_art.py OUTPUT_DIR
  writes OUTPUT_DIR/icons/varnoka-<size>.png for 16, 32, 48, 64, 128, 256
  and OUTPUT_DIR/Varnoka.jpg (778 x 100, the banner's size on a 96 dpi screen)
  and OUTPUT_DIR/Varnoka@2x.jpg (1556 x 200, the same for twice the pixels)
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = '/usr/share/fonts/truetype/liberation'


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def draw_key(d, s, colour, outline):
    """A key across the lower right of an s x s canvas."""
    bow_c = (0.40 * s, 0.64 * s)
    r = 0.15 * s
    d.ellipse([bow_c[0] - r, bow_c[1] - r, bow_c[0] + r, bow_c[1] + r], fill=colour,
              outline=outline, width=max(1, int(s * 0.025)))
    hole = r * 0.42
    d.ellipse([bow_c[0] - hole, bow_c[1] - hole, bow_c[0] + hole, bow_c[1] + hole],
              fill=outline)
    shaft_h = 0.075 * s
    x0, x1 = bow_c[0] + r * 0.9, 0.90 * s
    y0 = bow_c[1] - shaft_h / 2
    d.rectangle([x0, y0, x1, y0 + shaft_h], fill=colour, outline=outline,
                width=max(1, int(s * 0.02)))
    for tx in (0.72, 0.83):
        d.rectangle([tx * s, y0 + shaft_h, tx * s + 0.06 * s, y0 + shaft_h + 0.10 * s],
                    fill=colour, outline=outline, width=max(1, int(s * 0.02)))


def icon_master(s):
    img = Image.new('RGBA', (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # The picture: sky, sun, hills, in a white frame.
    m = int(0.06 * s)
    d.rounded_rectangle([m, m, s - m, s - m], radius=int(0.12 * s), fill=(250, 250, 245, 255))
    f = int(0.13 * s)
    sky = [f, f, s - f, s - f]
    for y in range(sky[1], sky[3]):
        t = (y - sky[1]) / max(1, sky[3] - sky[1])
        d.line([(sky[0], y), (sky[2], y)],
               fill=(int(40 + 60 * t), int(110 + 80 * t), int(200 + 30 * t), 255))
    d.ellipse([0.58 * s, 0.18 * s, 0.78 * s, 0.38 * s], fill=(255, 200, 40, 255))
    d.polygon([(f, 0.62 * s), (0.38 * s, 0.36 * s), (0.62 * s, 0.62 * s)], fill=(40, 130, 70, 255))
    d.polygon([(0.40 * s, 0.62 * s), (0.66 * s, 0.44 * s), (s - f, 0.62 * s)],
              fill=(30, 100, 60, 255))
    d.rectangle([f, 0.62 * s, s - f, s - f], fill=(60, 150, 80, 255))
    draw_key(d, s, (240, 180, 30, 255), (90, 60, 10, 255))
    return img


def write_icons(out_dir):
    icon_dir = os.path.join(out_dir, 'icons')
    os.makedirs(icon_dir, exist_ok=True)
    master = icon_master(1024)
    for size in (16, 32, 48, 64, 128, 256):
        master.resize((size, size), Image.LANCZOS).save(
            os.path.join(icon_dir, 'varnoka-%d.png' % size), optimize=True)


def write_banner(out_dir, scale=1, name='Varnoka.jpg'):
    """The banner drawn at `scale` times 778 x 100, the same design at every
    scale, so a screen with more pixels to a point gets sharper edges."""
    w, h = 778 * scale, 100 * scale
    img = Image.new('RGB', (w, h))
    d = ImageDraw.Draw(img)
    for x in range(w):
        t = x / (w - 1)
        top = (int(18 + 20 * t), int(40 + 70 * t), int(90 + 40 * t))
        for y in range(h):
            u = y / (h - 1)
            d.point((x, y), fill=tuple(int(c * (1.0 - 0.35 * u)) for c in top))
    # A band of coloured tiles, the pixels a key is made of.
    rng = random.Random(2021)
    tile = 10 * scale
    for i in range(0, 22):
        for j in range(0, h // tile):
            x = w - (i + 1) * tile - 6 * scale
            fade = 1.0 - i / 22
            if rng.random() > 0.25 + 0.6 * (1 - fade):
                hue = rng.random()
                r = int(128 + 120 * math.sin(6.28 * hue))
                g = int(128 + 120 * math.sin(6.28 * hue + 2.1))
                b = int(128 + 120 * math.sin(6.28 * hue + 4.2))
                d.rectangle([x, j * tile, x + tile - 2 * scale, j * tile + tile - 2 * scale],
                            fill=(r, g, b))
    icon = icon_master(256 * scale).resize((84 * scale, 84 * scale), Image.LANCZOS)
    img.paste(icon, (10 * scale, 8 * scale), icon)
    d.text((108 * scale, 12 * scale), 'Varnoka', font=font('LiberationSerif-Bold.ttf', 50 * scale),
           fill=(250, 240, 210))
    d.text((112 * scale, 70 * scale), 'Image Based Encryption System',
           font=font('LiberationSans-Regular.ttf', 17 * scale), fill=(200, 225, 245))
    img.save(os.path.join(out_dir, name), quality=92)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_icons(sys.argv[1])
    write_banner(sys.argv[1])
    write_banner(sys.argv[1], 2, 'Varnoka@2x.jpg')


if __name__ == '__main__':
    main()
