#!/usr/bin/env python3
"""Pictures for the end-to-end test: reads the game's PNG shots and X window dumps (xwd), and
finds the headless shot that shows exactly what the window showed.

  pictures.py find LIVE SHOTS_DIR FIRST LAST
      LIVE is a PNG the window wrote (PrintScreen) or an xwd dump of the window. Prints
      "tick N" for every shot SHOTS_DIR/tick-NNNNNN.png with FIRST <= N <= LAST that shows the
      same colours pixel for pixel (a dump must be the picture scaled up by a whole factor, every
      pixel of every block the same colour). Exit 1, saying what differed, when none does.
  pictures.py tick DEMO EPOCH_SECONDS
      The tick since the start of the demo's session at that moment of the wall clock. The live
      clock is real time: a process that was stopped passes the edges it missed as soon as it
      runs again, so a stall moves no tick from its moment (what the window shows lags behind
      until the game has drawn again).
  pictures.py uniform LIVE
      Exit 0 when every pixel of LIVE (a PNG or an xwd dump) has the same colour: a window that
      shows nothing yet.
  pictures.py to-png DUMP.xwd OUT.png
      An xwd dump as an RGB PNG, to look at.

Standard library only: PNG and XWD are simple enough to read here.
"""
import os
import struct
import sys
import time
import zlib

TIMER_HZ = 1193180
TICK_DIVISOR = 65536
NANOS = 1_000_000_000


class Picture:
    """Width, height and the colour of every pixel as bytes r, g, b."""

    def __init__(self, width, height, rgb, scale=1):
        self.width, self.height, self.rgb, self.scale = width, height, rgb, scale

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, palette, header = 8, [], None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [bytes(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour_type, _, _, interlace = header
    if colour_type != 3 or interlace != 0 or palette is None:
        raise ValueError(f"{path}: not a plain indexed-colour PNG (type {colour_type})")
    raw = zlib.decompress(b"".join(idat))
    stride = (width * depth + 7) // 8
    rows, prior = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        if kind == 1:
            for i in range(1, stride):
                row[i] = (row[i] + row[i - 1]) & 255
        elif kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, prior))
        elif kind == 3:
            for i in range(stride):
                row[i] = (row[i] + (((row[i - 1] if i else 0) + prior[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a, b = (row[i - 1] if i else 0), prior[i]
                c = prior[i - 1] if i else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        prior = row
    # One colour per pixel: a table from each byte to the colours of the pixels it packs.
    per_byte = 8 // depth
    table = []
    for byte in range(256):
        out = b""
        for k in range(per_byte):
            shift = 8 - depth * (k + 1)
            index = (byte >> shift) & ((1 << depth) - 1)
            out += palette[index] if index < len(palette) else b"\xff\x00\xff"
        table.append(out)
    rgb = b"".join(b"".join(table[b] for b in row)[:3 * width] for row in rows)
    return Picture(width, height, rgb)


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, _depth, width, height, _xoff, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask,
     _bits_rgb, _entries, ncolours) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"{path}: xwd version {version} format {pixmap_format} "
                         f"{bits_per_pixel} bits a pixel: not a true-colour ZPixmap dump")
    pixels = data[header_size + 12 * ncolours:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift_of(mask):
        return (mask & -mask).bit_length() - 1

    standard = (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)
    out = bytearray()
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        if standard and order == "little":
            row = bytearray(3 * width)
            row[0::3], row[1::3], row[2::3] = line[2::step], line[1::step], line[0::step]
            out += row
            continue
        for x in range(width):
            v = int.from_bytes(line[x * step:(x + 1) * step], order)
            for mask in (red_mask, green_mask, blue_mask):
                top = mask >> shift_of(mask)
                out.append(((v & mask) >> shift_of(mask)) * 255 // top)
    return Picture(width, height, bytes(out))


def write_png(path, picture):
    rows = b"".join(b"\x00" + picture.rgb[3 * picture.width * y:3 * picture.width * (y + 1)]
                    for y in range(picture.height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0,
                                           0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def read_picture(path):
    return read_png(path) if path.endswith(".png") else read_xwd(path)


def scaled_up(picture, k):
    """The picture with every pixel made a k x k block."""
    if k == 1:
        return picture.rgb
    out = bytearray()
    for y in range(picture.height):
        row = picture.rgb[3 * picture.width * y:3 * picture.width * (y + 1)]
        wide = b"".join(row[i:i + 3] * k for i in range(0, len(row), 3))
        out += wide * k
    return bytes(out)


def differences(live, shot):
    """None when `live` shows `shot` (scaled by a whole factor), else what differed."""
    if live.width % shot.width or live.height % shot.height or \
            live.width // shot.width != live.height // shot.height:
        return (f"the window is {live.width}x{live.height}, not the {shot.width}x{shot.height} "
                f"picture scaled by a whole factor")
    k = live.width // shot.width
    expected = scaled_up(shot, k)
    if expected == live.rgb:
        return None
    wrong, box, first = 0, None, None
    for y in range(live.height):
        a = live.rgb[3 * live.width * y:3 * live.width * (y + 1)]
        b = expected[3 * live.width * y:3 * live.width * (y + 1)]
        if a == b:
            continue
        for x in range(live.width):
            if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                wrong += 1
                if first is None:
                    first = (x, y, a[3 * x:3 * x + 3].hex(), b[3 * x:3 * x + 3].hex())
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                        max(box[2], x), max(box[3], y))
    x, y, got, want = first
    return (f"{wrong} pixels differ (scale {k}) within ({box[0]},{box[1]})-({box[2]},{box[3]}); "
            f"first at ({x},{y}): #{got}, the shot has #{want} (picture pixel ({x // k},{y // k}))")


def find(live_path, shots_dir, first, last):
    live = read_picture(live_path)
    matches, report = [], []
    for tick in range(max(first, 0), last + 1):
        path = os.path.join(shots_dir, f"tick-{tick:06d}.png")
        if not os.path.exists(path):
            report.append(f"  tick {tick}: no shot")
            continue
        why = differences(live, read_png(path))
        if why is None:
            matches.append(tick)
        else:
            report.append(f"  tick {tick}: {why}")
    if matches:
        for tick in matches:
            print(f"tick {tick}")
        return 0
    print(f"{live_path}: no headless shot from tick {first} to {last} shows the same picture:",
          file=sys.stderr)
    print("\n".join(report), file=sys.stderr)
    return 1


def demo_start_nanos(demo_path):
    with open(demo_path) as f:
        for line in f:
            words = line.split("#")[0].split()
            if words[:1] == ["start"]:
                text = words[1]
                if ":" not in text:
                    k = int(text)
                    return -(-k * TICK_DIVISOR * NANOS // TIMER_HZ)
                hms, _, fraction = text.partition(".")
                h, m, s = (int(v) for v in hms.split(":"))
                return ((h * 60 + m) * 60 + s) * NANOS + int((fraction + "000000000")[:9])
    raise ValueError(f"{demo_path}: no start line")


def nanos_of_day(epoch_seconds):
    """Local time of day of a wall-clock moment, as the game reads it."""
    whole = int(epoch_seconds)
    local = time.localtime(whole)
    return ((local.tm_hour * 60 + local.tm_min) * 60 + min(local.tm_sec, 59)) * NANOS + \
        round((epoch_seconds - whole) * NANOS)


def since_start_nanos(start, epoch_seconds):
    """Nanoseconds from a start (time of day) to a wall-clock moment, across midnight; negative
    for a moment up to an hour before the start."""
    d = nanos_of_day(epoch_seconds) - start
    if d < -3600 * NANOS:
        d += 86400 * NANOS  # past midnight
    return d


def tick_of_day(nanos):
    return nanos * TIMER_HZ // (TICK_DIVISOR * NANOS)


def tick_at(demo_path, epoch_seconds):
    start = demo_start_nanos(demo_path)
    return tick_of_day(start + since_start_nanos(start, epoch_seconds)) - tick_of_day(start)


def uniform(path):
    picture = read_picture(path)
    return picture.rgb == picture.rgb[:3] * (picture.width * picture.height)


def main(argv):
    if len(argv) == 6 and argv[1] == "find":
        return find(argv[2], argv[3], int(argv[4]), int(argv[5]))
    if len(argv) == 4 and argv[1] == "tick":
        print(tick_at(argv[2], float(argv[3])))
        return 0
    if len(argv) == 3 and argv[1] == "uniform":
        return 0 if uniform(argv[2]) else 1
    if len(argv) == 4 and argv[1] == "to-png":
        write_png(argv[3], read_picture(argv[2]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
