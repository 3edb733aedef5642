"""Pictures and files of the libretro test: a frontend's screenshot (true-colour PNG) against the
headless shot (indexed PNG) of the same moment, pixel by pixel in displayed colour.

    compare.py same-picture SCREENSHOT.png SHOT.png
    compare.py same-bytes A B
"""
import struct
import sys
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit PNG: truecolour, with alpha or indexed."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if interlace != 0:
        raise SystemExit(f"{path}: interlaced")
    channels = {2: 3, 6: 4, 3: 1}.get(colour)
    if channels is None or (colour != 3 and depth != 8):
        raise SystemExit(f"{path}: colour type {colour}, depth {depth} not read here")
    raw = zlib.decompress(idat)
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    rows, prior, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prior[i]
            c = prior[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prior = line
        if colour == 3:
            per = 8 // depth
            idx = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                   for x in range(width)]
            rows.append([palette[i] for i in idx])
        else:
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
    return width, height, rows


def main():
    if sys.argv[1] == "same-picture":
        w1, h1, a = read_png(sys.argv[2])
        w2, h2, b = read_png(sys.argv[3])
        if (w1, h1) != (w2, h2):
            raise SystemExit(f"{w1}x{h1} against {w2}x{h2}")
        differ = sum(1 for y in range(h1) for x in range(w1) if a[y][x] != b[y][x])
        if differ:
            raise SystemExit(f"{differ} pixels differ")
    elif sys.argv[1] == "same-bytes":
        if open(sys.argv[2], "rb").read() != open(sys.argv[3], "rb").read():
            raise SystemExit(f"{sys.argv[2]} and {sys.argv[3]} differ")
    else:
        raise SystemExit(__doc__)


main()
