#!/usr/bin/env python3
"""Writes examples/Modeles/logo.png, the 48x48 picture of the survey report:
a teal tile with a white house. Only the standard library (zlib) is used."""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 48
TEAL, WHITE, DARK = (43, 122, 120), (255, 255, 255), (23, 37, 42)


def pixel(x, y):
    # The roof: a triangle from (8, 24) to (40, 24) with its top at (24, 8).
    if 8 <= y <= 24 and abs(x - 24) <= (y - 8):
        return WHITE
    # The walls, with a door.
    if 24 < y <= 40 and 12 <= x <= 36:
        return DARK if (21 <= x <= 27 and y >= 30) else WHITE
    return TEAL


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    rows = b"".join(b"\x00" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent / "Modeles" / "logo.png"
    target.write_bytes(png())
