#!/usr/bin/env python3
"""Writes resources/lumora_app_tile.png: the window icon, a 64 x 64 tile in
the splash colours (dark body, blue bar on the left, light-blue rule)."""
import struct
import sys
import zlib

SIZE = 64
BODY = (15, 23, 42)
BAR = (37, 99, 235)
ACCENT = (56, 189, 248)


def pixel(x, y):
    if x < 10:
        return BAR
    if 40 <= y < 44 and 16 <= x < 56:
        return ACCENT
    if 16 <= x < 22 and 14 <= y < 44:
        return (248, 250, 252)
    return BODY


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\x00" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/lumora_app_tile.png")
