#!/usr/bin/env python3
"""The picture of a window that is not a whole multiple of 640x480: where it goes and how it must
look when scaled sharply (by whole pixels to the next factor up, then smoothly to the exact size).

  sharp.py match DUMP.xwd SHOTS_DIR FIRST LAST [--whole]
      Prints "tick N" for the headless shot SHOTS_DIR/tick-NNNNNN.png (FIRST <= N <= LAST) that
      the dump shows, scaled as the window scales it: black around the largest 4:3 area, and in
      it the shot scaled sharply (with --whole: by the largest whole factor only). Smooth
      scaling is the graphics driver's, so colours may differ a little where pixels meet; inside
      the pixels they must be the shot's. Exit 1, saying how close the nearest came, when none
      matches.
  sharp.py fit WIDTH HEIGHT [--whole]
      The picture's place "x y w h" and the factor it is scaled from (0: whole pixels).

Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

W, H = 640, 480
SLACK = 2  # pixels a whole-pixel picture may be short of the 4:3 area


def fit(ow, oh, whole_only=False):
    """The window's own rule: (x, y, w, h), sharp factor."""
    ow, oh = max(ow, 1), max(oh, 1)
    k = min(ow // W, oh // H)
    if whole_only and k >= 1:
        return ((ow - W * k) // 2, (oh - H * k) // 2, W * k, H * k), 0
    w, h = ow, oh
    if ow * H <= oh * W:
        h = max(ow * H // W, 1)
    else:
        w = max(oh * W // H, 1)
    if k >= 1 and w - W * k <= SLACK and h - H * k <= SLACK:
        return ((ow - W * k) // 2, (oh - H * k) // 2, W * k, H * k), 0
    factor = 0 if w < W else (w + W - 1) // W
    return ((ow - w) // 2, (oh - h) // 2, w, h), factor


def axis(size, factor, source):
    """For each output pixel along an axis: the two source pixels it blends and the weight of the
    second, sampling at pixel centres from the whole-pixel picture `factor` times the source."""
    wide = source * factor
    out = []
    for i in range(size):
        u = min(max((i + 0.5) * wide / size - 0.5, 0.0), wide - 1)
        a = int(u)
        b = min(a + 1, wide - 1)
        out.append((a // factor, b // factor, u - a))
    return out


def expected(shot, w, h, factor):
    """The shot scaled to w x h as the window draws it, as rows of (r, g, b) tuples, and for each
    pixel whether it lies inside a source pixel (its blend partners are one colour)."""
    if factor == 0:  # whole pixels
        k = w // W
        xs = [(x // k, x // k, 0.0) for x in range(w)]
        ys = [(y // k, y // k, 0.0) for y in range(h)]
    else:
        xs, ys = axis(w, factor, W), axis(h, factor, H)
    px = [shot.rgb[i:i + 3] for i in range(0, len(shot.rgb), 3)]
    rows = []
    for (y0, y1, fy) in ys:
        row = []
        for (x0, x1, fx) in xs:
            c00, c01 = px[y0 * W + x0], px[y0 * W + x1]
            c10, c11 = px[y1 * W + x0], px[y1 * W + x1]
            if c00 == c01 == c10 == c11:
                row.append((tuple(c00), True))
                continue
            c = tuple(
                (c00[i] * (1 - fx) + c01[i] * fx) * (1 - fy) + (c10[i] * (1 - fx) + c11[i] * fx) * fy
                for i in range(3))
            row.append((c, False))
        rows.append(row)
    return rows


def compare(dump, shot, whole_only):
    """(ok, what): the dump shows the shot scaled as the window scales it."""
    (x, y, w, h), factor = fit(dump.width, dump.height, whole_only)
    # Black around the picture.
    for (yy, xx) in ((0, 0), (dump.height - 1, dump.width - 1), (dump.height // 2, 0),
                     (0, dump.width // 2)):
        if not (x <= xx < x + w and y <= yy < y + h) and dump.pixel(xx, yy) != (0, 0, 0):
            return False, f"not black outside the picture at ({xx}, {yy}): {dump.pixel(xx, yy)}"
    rows = expected(shot, w, h, factor)
    inside_off = edge_off = edges = 0
    worst = 0
    for j, row in enumerate(rows):
        for i, (c, inside) in enumerate(row):
            got = dump.pixel(x + i, y + j)
            d = max(abs(got[k] - c[k]) for k in range(3))
            if inside:
                if d > 2:
                    inside_off += 1
            else:
                edges += 1
                worst = max(worst, d)
                if d > 48:
                    edge_off += 1
    what = (f"{inside_off} pixels off inside the picture's pixels, {edge_off} of {edges} edge "
            f"pixels off by more than 48 (worst {worst})")
    return inside_off == 0 and edge_off <= edges // 100, what


def main(argv):
    whole_only = "--whole" in argv
    argv = [a for a in argv if a != "--whole"]
    if len(argv) == 3 and argv[0] == "fit":
        (x, y, w, h), factor = fit(int(argv[1]), int(argv[2]), whole_only)
        print(x, y, w, h, factor)
        return 0
    if len(argv) != 5 or argv[0] != "match":
        print(__doc__, file=sys.stderr)
        return 2
    dump = pictures.read_picture(argv[1])
    first, last = int(argv[3]), int(argv[4])
    tried = []
    for tick in range(max(first, 0), last + 1):
        path = os.path.join(argv[2], f"tick-{tick:06d}.png")
        if not os.path.exists(path):
            continue
        ok, what = compare(dump, pictures.read_png(path), whole_only)
        if ok:
            print(f"tick {tick}")
            return 0
        tried.append(f"tick {tick}: {what}")
    print("\n".join(tried) or "no shots in range", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
