#!/usr/bin/env python3
"""Draws the player's icon (16, 32 and 48 pixels, 32 bits per pixel) and writes it as an .ico file.

Usage: make_icon.py OUT.ico
"""
import struct
import sys


def pixel(size, x, y):
    # A rounded deep-blue tile with an amber play triangle and a light rim.
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    r = 0.18
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    d = ((u - cx) ** 2 + (v - cy) ** 2) ** 0.5
    if d > r:
        return (0, 0, 0, 0)
    if d > r - 1.2 / size:
        return (235, 200, 150, 255)  # BGRA rim
    # triangle pointing right: x in [0.34, 0.74], |y-0.5| <= (0.74-x)*0.55
    if 0.34 <= u <= 0.74 and abs(v - 0.5) <= (0.74 - u) * 0.62:
        return (40, 170, 250, 255)
    shade = int(110 + 60 * (1 - v))
    return (shade, 60, 30, 255)


def image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        rows.append(b''.join(bytes(pixel(size, x, y)) for x in range(size)))
    xor = b''.join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # alpha carries transparency
    return header + xor + mask


def main(out):
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    data = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b''.join(images)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
