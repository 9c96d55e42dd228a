#!/usr/bin/env python3
# Draws Nubrel's icon, a die, from the pixel grids below and writes
# app/icons/nubrel.ico (32 x 32, 16 colours) and the PNGs for the icon theme.
# Standard library only; the output is byte-for-byte the same on every run.

import pathlib
import struct
import zlib

# The classic 16-colour palette, in the order 4-bit bitmaps index it.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000,
    0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]

# Grid letters -> palette index; "." is transparent.
INK = {
    "K": 0,   # outline and pips
    "G": 8,   # right side, in shadow
    "S": 7,   # top, half lit; the front's shaded bottom and right rim
    "W": 15,  # front, facing the viewer
}
TRANSPARENT = "."

# The die seen from a little above and to the right: five on the front,
# one on top and three on the side (opposite faces add up to seven).

DIE_32 = """
................................
................................
........KKKKKKKKKKKKKKKKKKKKKK..
.......KSSSSSSSSSSSSSSSSSSSSKK..
......KSSSSSSSSKKKSSSSSSSSSKGK..
.....KSSSSSSSSKKKKSSSSSSSSKGGK..
....KSSSSSSSSSKKKSSSSSSSSKGGGK..
...KSSSSSSSSSSSSSSSSSSSSKGGGGK..
..KKKKKKKKKKKKKKKKKKKKKKGGGGGK..
..KWWWWWWWWWWWWWWWWWWWSKGGKGGK..
..KWWWWWWWWWWWWWWWWWWWSKGKKGGK..
..KWWWWWWWWWWWWWWWWWWWSKGKKGGK..
..KWWWWKKWWWWWWWWKKWWWSKGKGGGK..
..KWWWKKKKWWWWWWKKKKWWSKGGGGGK..
..KWWWKKKKWWWWWWKKKKWWSKGGKGGK..
..KWWWWKKWWWWWWWWKKWWWSKGKKGGK..
..KWWWWWWWWWWWWWWWWWWWSKGKKGGK..
..KWWWWWWWWWKKWWWWWWWWSKGKGGGK..
..KWWWWWWWWKKKKWWWWWWWSKGGGGGK..
..KWWWWWWWWKKKKWWWWWWWSKGGGKGK..
..KWWWWWWWWWKKWWWWWWWWSKGGKKGK..
..KWWWWWWWWWWWWWWWWWWWSKGGKKGK..
..KWWWWKKWWWWWWWWKKWWWSKGGKGGK..
..KWWWKKKKWWWWWWKKKKWWSKGGGGGK..
..KWWWKKKKWWWWWWKKKKWWSKGGGGK...
..KWWWWKKWWWWWWWWKKWWWSKGGGK....
..KWWWWWWWWWWWWWWWWWWWSKGGK.....
..KWWWWWWWWWWWWWWWWWWWSKGK......
..KSSSSSSSSSSSSSSSSSSSSKK.......
..KKKKKKKKKKKKKKKKKKKKKK........
................................
................................
"""

DIE_48 = """
................................................
................................................
............KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..
...........KSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSKK..
..........KSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSKGK..
.........KSSSSSSSSSSSSKKKKKKSSSSSSSSSSSSSSKGGK..
........KSSSSSSSSSSSKKKKKKKKSSSSSSSSSSSSSKGGGK..
.......KSSSSSSSSSSSKKKKKKKKSSSSSSSSSSSSSKGGGGK..
......KSSSSSSSSSSSSKKKKKKSSSSSSSSSSSSSSKGGGGGK..
.....KSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSKGGGGGGK..
....KSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSKGGGGGGGK..
...KSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSKGGGGGGGGK..
..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKGGGGGGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGKKGGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGKKGGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGKKKGGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGKKKGGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGKKKGGGGGK..
..KWWWWWWKKKKWWWWWWWWWWWWKKKKWWWWWSKGKKGGGGGGK..
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGKKGGGGGGK..
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGKGGKGGGGK..
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGGGKKKGGGK..
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGGGKKKGGGK..
..KWWWWWWKKKKWWWWWWWWWWWWKKKKWWWWWSKGGGKKGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGKKKGGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGKKKGGGGK..
..KWWWWWWWWWWWWWWKKKKWWWWWWWWWWWWWSKGGGKGGKGGK..
..KWWWWWWWWWWWWWKKKKKKWWWWWWWWWWWWSKGGGGGKKGGK..
..KWWWWWWWWWWWWWKKKKKKWWWWWWWWWWWWSKGGGGGKKGGK..
..KWWWWWWWWWWWWWKKKKKKWWWWWWWWWWWWSKGGGGKKKGGK..
..KWWWWWWWWWWWWWKKKKKKWWWWWWWWWWWWSKGGGGKKKGGK..
..KWWWWWWWWWWWWWWKKKKWWWWWWWWWWWWWSKGGGGKKKGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGGGKKGGGK..
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGGGKKGGGK..
..KWWWWWWKKKKWWWWWWWWWWWWKKKKWWWWWSKGGGGGGGGGK..
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGGGGGGGGGK..
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGGGGGGGGK...
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGGGGGGGK....
..KWWWWWKKKKKKWWWWWWWWWWKKKKKKWWWWSKGGGGGGK.....
..KWWWWWWKKKKWWWWWWWWWWWWKKKKWWWWWSKGGGGGK......
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGGGK.......
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGGK........
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGGK.........
..KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSKGK..........
..KSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSKK...........
..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK............
................................................
................................................
"""


def parse(text, size):
    """Returns the grid as rows of palette indices, None for transparent."""
    rows = text.strip("\n").split("\n")
    if len(rows) != size or any(len(row) != size for row in rows):
        raise SystemExit(f"grid is not {size} x {size}")
    out = []
    for y, row in enumerate(rows):
        line = []
        for x, ch in enumerate(row):
            if ch == TRANSPARENT:
                line.append(None)
            elif ch in INK:
                line.append(INK[ch])
            else:
                raise SystemExit(f"grid {size}: unknown letter {ch!r} at {x},{y}")
        out.append(line)
    return out


def write_ico(path, grid):
    """One 4-bpp BMP-in-ICO image: header with doubled height, palette,
    colour rows bottom-up, then the 1-bpp AND mask (1 = transparent)."""
    size = len(grid)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(grid):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, index in enumerate(row):
            if index is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                index = 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        colour += line
        mask += bits
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0)
                       for c in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4,
                        len(image), 6 + 16)
    path.write_bytes(directory + entry + image)


def write_png(path, grid):
    """An 8-bit RGBA PNG, no ancillary chunks."""
    size = len(grid)
    raw = bytearray()
    for row in grid:
        raw.append(0)  # filter: none
        for index in row:
            if index is None:
                raw += b"\0\0\0\0"
            else:
                c = PALETTE[index]
                raw += bytes((c >> 16, (c >> 8) & 0xFF, c & 0xFF, 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    path.write_bytes(png)


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "app" / "icons"
    out.mkdir(parents=True, exist_ok=True)
    small = parse(DIE_32, 32)
    write_ico(out / "nubrel.ico", small)
    write_png(out / "nubrel-32.png", small)
    write_png(out / "nubrel-48.png", parse(DIE_48, 48))


if __name__ == "__main__":
    main()
