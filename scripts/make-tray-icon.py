#!/usr/bin/env python3
"""Draws the status-bar glyph: a thick ring open on its right side with a round dot inside, black on
transparent, 44 x 44 RGBA. Writes tray_icon.png (committed; run again only to change the glyph)."""
import math
import struct
import sys
import zlib

SIZE, SS = 44, 4  # pixels, supersampling per axis
C = SIZE / 2
OUTER, INNER, DOT, GAP = 18.0, 11.5, 4.5, math.radians(38)


def coverage(x, y):
    hits = 0
    for i in range(SS):
        for j in range(SS):
            px, py = x + (i + 0.5) / SS - C, y + (j + 0.5) / SS - C
            r = math.hypot(px, py)
            angle = abs(math.atan2(py, px))  # 0 points right
            if (INNER <= r <= OUTER and angle > GAP) or r <= DOT:
                hits += 1
    return hits / (SS * SS)


rows = b"".join(
    b"\x00" + b"".join(bytes((0, 0, 0, round(255 * coverage(x, y)))) for x in range(SIZE)) for y in range(SIZE)
)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
out = sys.argv[1] if len(sys.argv) > 1 else "tray_icon.png"
open(out, "wb").write(png)
print(f"{out}: {len(png)} bytes")
