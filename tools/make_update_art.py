#!/usr/bin/env python3
"""Draws the updater's skin bitmap and program icon (our own artwork).

make_update_art.py <folder>: writes skin.bmp (271 x 149, 24-bit) and update.ico
(32 x 32 and 16 x 16, 32-bit) there. The output depends on nothing but this
script, so the committed files can be checked by running it again.
"""
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 271, 149
STRIP = 24                      # the title strip, rows 0..23
CLOSE_X, CLOSE_Y = (255, 264), (8, 18)   # the close box, inclusive pixels

NAVY = (0x1F, 0x3F, 0x7A)
SKY = (0x4F, 0x8F, 0xD8)
WHITE = (0xFF, 0xFF, 0xFF)
FRAME = (0x9A, 0xA8, 0xBC)
GOLD = (0xF2, 0xB7, 0x2E)


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def disc(pixels, cx, cy, radius, colour):
    for y in range(len(pixels)):
        for x in range(len(pixels[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                pixels[y][x] = colour


def rect(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


def logo(pixels, cx, cy, radius):
    """A gold disc with a white T: the client's mark."""
    disc(pixels, cx, cy, radius, GOLD)
    bar = max(1, radius // 4)
    rect(pixels, cx - radius // 2, cy - radius // 2, cx + radius // 2, cy - radius // 2 + bar, WHITE)
    rect(pixels, cx - bar // 2, cy - radius // 2, cx - bar // 2 + bar, cy + radius // 2 + 1, WHITE)


def skin():
    p = canvas(WIDTH, HEIGHT, WHITE)
    # Title strip: navy fading to sky blue from left to right.
    for y in range(STRIP):
        for x in range(WIDTH):
            t = x / (WIDTH - 1)
            p[y][x] = tuple(round(a + (b - a) * t) for a, b in zip(NAVY, SKY))
    logo(p, 12, 11, 8)
    # Close box: a white frame with a cross.
    x0, x1 = CLOSE_X
    y0, y1 = CLOSE_Y
    for x in range(x0, x1 + 1):
        p[y0][x] = p[y1][x] = WHITE
    for y in range(y0, y1 + 1):
        p[y][x0] = p[y][x1] = WHITE
    for i in range(2, 8):
        p[y0 + 1 + i][x0 + i] = WHITE
        p[y0 + 1 + i][x1 - i] = WHITE
    # A thin frame round the body.
    for x in range(WIDTH):
        p[HEIGHT - 1][x] = FRAME
    for y in range(STRIP, HEIGHT):
        p[y][0] = p[y][WIDTH - 1] = FRAME
    return p


def bmp(pixels):
    height, width = len(pixels), len(pixels[0])
    row_size = (width * 3 + 3) & ~3
    rows = b""
    for row in reversed(pixels):
        data = b"".join(bytes((b, g, r)) for r, g, b in row)
        rows += data + b"\0" * (row_size - len(data))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return header + info + rows


def icon_image(size):
    p = canvas(size, size, None)
    logo(p, size // 2, size // 2, size // 2 - 1)
    xor = b""
    mask = b""
    mask_row = ((size + 31) // 32) * 4
    for row in reversed(p):
        bits = 0
        for x, colour in enumerate(row):
            if colour is None:
                xor += b"\0\0\0\0"
                bits |= 1 << (size - 1 - x)
            else:
                r, g, b = colour
                xor += bytes((b, g, r, 0xFF))
        mask += bits.to_bytes(size // 8, "big") + b"\0" * (mask_row - size // 8)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def ico():
    images = [icon_image(32), icon_image(16)]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, image in zip((32, 16), images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + entries + b"".join(images)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    (out / "skin.bmp").write_bytes(bmp(skin()))
    (out / "update.ico").write_bytes(ico())


if __name__ == "__main__":
    main()
