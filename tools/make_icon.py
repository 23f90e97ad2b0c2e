#!/usr/bin/env python3
"""Writes the program's icon: one 32 x 32 image in 16 colours, a grey shaded
facet pair on a dark blue tile; or the same drawing at another size as an
RGBA PNG, each pixel the average of 4 x 4 samples, for the desktop's icon
theme. Usage: make_icon.py OUT.ico | make_icon.py --png SIZE OUT.png"""
import struct
import sys
import zlib

SIZE = 32

# The 16-colour palette as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TILE, EDGE, LIGHT, MID, DARK = 4, 15, 7, 8, 0

# Two facets of a pyramid seen from above, in pixel units (y down).
APEX = (13.0, 4.0)
LEFT = (3.5, 27.5)
RIGHT = (28.5, 24.0)
FRONT = (17.0, 29.5)
FACETS = [((APEX, LEFT, FRONT), LIGHT), ((APEX, FRONT, RIGHT), MID)]


def inside(p, tri):
    """True if p lies inside or on the triangle (either winding)."""
    (ax, ay), (bx, by), (cx, cy) = tri
    px, py = p
    d1 = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
    d2 = (cx - bx) * (py - by) - (cy - by) * (px - bx)
    d3 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx)
    has_neg = d1 < 0 or d2 < 0 or d3 < 0
    has_pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (has_neg and has_pos)


def near_segment(p, a, b, width):
    """True if p is within width of the segment a-b."""
    (ax, ay), (bx, by), (px, py) = a, b, p
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return qx * qx + qy * qy <= width * width


def colour_at(p):
    """The palette index at p, in icon pixels (y down)."""
    colour = TILE
    for tri, shade in FACETS:
        if inside(p, tri):
            colour = shade
    if near_segment(p, APEX, FRONT, 0.6):
        colour = EDGE
    if colour == TILE and inside((p[0] - 1.5, p[1] - 1.5), FACETS[1][0]):
        colour = DARK  # a drop shadow to the lower right
    return colour


def in_corner(p):
    """True in the tile's cut-off corners, which are transparent."""
    x, y = p
    return min(x, SIZE - x) + min(y, SIZE - y) < 4


def draw():
    """Rows of palette indexes, top row first, and the transparency mask."""
    pixels, mask = [], []
    for y in range(SIZE):
        row, row_mask = [], []
        for x in range(SIZE):
            p = (x + 0.5, y + 0.5)
            row.append(colour_at(p))
            row_mask.append(1 if in_corner(p) else 0)
        pixels.append(row)
        mask.append(row_mask)
    return pixels, mask


def draw_rgba(size, samples=4):
    """Rows of (r, g, b, a) at size x size pixels, averaged over samples^2 points."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for j in range(samples):
                for i in range(samples):
                    p = ((x + (i + 0.5) / samples) * SIZE / size, (y + (j + 0.5) / samples) * SIZE / size)
                    if in_corner(p):
                        continue
                    pr, pg, pb = PALETTE[colour_at(p)]
                    r, g, b, a = r + pr, g + pg, b + pb, a + 1
            n = samples * samples
            row.append((r // a, g // a, b // a, (255 * a + n // 2) // n) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def png_bytes(rows):
    """An 8-bit RGBA PNG of the rows, no ancillary chunks."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def pack_rows(rows, bits):
    """Bottom-up rows of `bits` per pixel, each padded to 4 bytes."""
    out = b""
    for row in reversed(rows):
        value, nbits, data = 0, 0, bytearray()
        for v in row:
            value = (value << bits) | v
            nbits += bits
            if nbits == 8:
                data.append(value)
                value, nbits = 0, 0
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def icon_bytes():
    pixels, mask = draw()
    xor = pack_rows(pixels, 4)
    and_mask = pack_rows(mask, 1)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(xor) + len(and_mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + palette + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return icondir + entry + image


def main():
    args = sys.argv[1:]
    if len(args) == 1:
        data = icon_bytes()
    elif len(args) == 3 and args[0] == "--png" and args[1].isdigit() and 1 <= int(args[1]) <= 1024:
        data = png_bytes(draw_rgba(int(args[1])))
    else:
        sys.stderr.write("usage: make_icon.py OUT.ico | make_icon.py --png SIZE OUT.png\n")
        return 2
    with open(args[-1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
