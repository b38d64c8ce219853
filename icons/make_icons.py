#!/usr/bin/env python3
"""Draws the Korva launcher icon (crossed blades on a dark tile) and writes icon.png and icon.ico.

Standard library only: PNG is zlib-compressed RGBA rows, and the ICO holds PNG images of each size.
"""
import math
import os
import struct
import zlib

BACKGROUND = (16, 21, 28)
BORDER = (118, 176, 136)
BLADE = (230, 237, 243)
ACCENT = (240, 180, 41)


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage(size, x, y):
    """Colour and alpha of one pixel, in units of the icon's side (0..1)."""
    u, v = (x + 0.5) / size, (y + 0.5) / size
    radius, inset = 0.18, 0.04
    # Rounded tile.
    cx = min(max(u, inset + radius), 1 - inset - radius)
    cy = min(max(v, inset + radius), 1 - inset - radius)
    edge = math.hypot(u - cx, v - cy) - radius
    if edge > 0:
        return None
    colour = BORDER if edge > -0.035 else BACKGROUND
    # Two crossed blades and a gold pommel at each hilt.
    for (ax, ay, bx, by) in ((0.28, 0.72, 0.74, 0.26), (0.72, 0.72, 0.26, 0.26)):
        if distance_to_segment(u, v, ax, ay, bx, by) < 0.045:
            colour = BLADE
        if math.hypot(u - ax, v - ay) < 0.075:
            colour = ACCENT
    return colour


def render(size, samples=4):
    rows = []
    for y in range(size):
        row = bytearray([0])  # PNG filter: none
        for x in range(size):
            total = [0, 0, 0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = coverage(size * samples, x * samples + sx, y * samples + sy)
                    if c:
                        hits += 1
                        total = [t + v for t, v in zip(total, c)]
            if hits:
                row += bytes(int(t / hits) for t in total) + bytes([hits * 255 // (samples * samples)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9))
            + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return header + entries + blobs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = [(size, png(size)) for size in (16, 32, 48, 64, 128, 256)]
    with open(os.path.join(here, "icon.ico"), "wb") as f:
        f.write(ico(images))
    with open(os.path.join(here, "icon.png"), "wb") as f:
        f.write(dict(images)[256])


if __name__ == "__main__":
    main()
