#!/usr/bin/env python3
"""Draws FileCourier's icon (a sheet of paper with an arrow on a teal tile) and
writes it as a Windows .ico with 16, 32 and 48 pixel images, 32-bit colour.

    tools/make-filecourier-icon.py filecourier/res/filecourier.ico

The output depends on nothing but this script, so it can be made again at will."""
import struct
import sys


def pixel(x, y, n):
    """BGRA of the pixel at (x, y) of an n x n image, y counted from the top."""
    u, v = (x + 0.5) / n, (y + 0.5) / n  # 0..1
    # Rounded tile.
    r = 0.18
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    tile = (0x8a, 0x7a, 0x10, 0xff)  # teal, BGRA
    # Sheet of paper with a folded corner.
    if 0.22 <= u <= 0.66 and 0.16 <= v <= 0.84:
        if u - 0.50 > v - 0.16:  # cut corner
            return (0xd8, 0xe8, 0xf0, 0xff) if u - 0.50 < v - 0.16 + 0.09 else tile
        paper = (0xff, 0xff, 0xff, 0xff)
        # Lines of text.
        for top in (0.36, 0.48, 0.60):
            if top <= v <= top + 0.04 and 0.28 <= u <= 0.56:
                return (0xa0, 0xa0, 0xa0, 0xff)
        return paper
    # Arrow pointing right, lower right.
    ay, ax = 0.70, 0.60
    if ax <= u <= 0.78 and abs(v - ay) <= 0.05:
        return (0x20, 0xc0, 0xff, 0xff)
    if 0.74 <= u <= 0.90 and abs(v - ay) <= (0.90 - u) * 0.9:
        return (0x20, 0xc0, 0xff, 0xff)
    return tile


def image(n):
    rows = []
    for y in reversed(range(n)):  # bottom-up rows
        rows.append(b"".join(struct.pack("<4B", *pixel(x, y, n)) for x in range(n)))
    xor = b"".join(rows)
    mask_row = ((n + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * n)  # alpha carries the shape
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main():
    sizes = (16, 32, 48)
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
