#!/usr/bin/env python3
"""Generate the launcher's logo art at build time.

    python3 tools/make_art.py OUT_DIR

writes OUT_DIR/art.png (1200 x 896 RGBA sidebar art: emblem plus the
"PROJECT QUILLMAR" wordmark) and OUT_DIR/app.ico (the emblem at 256, 64,
48, 32 and 16 px, 32-bit with alpha).  Standard library only; output is
byte-for-byte deterministic.

Everything is drawn from polygons.  A small scanline rasteriser fills them
with the nonzero winding rule, sampling several sub-rows per pixel row and
computing exact horizontal span coverage, which gives clean anti-aliased
edges without a full supersampled buffer.
"""

import math
import os
import struct
import sys
import zlib
from itertools import accumulate

ART_W, ART_H = 1200, 896
ICON_SIZES = (256, 64, 48, 32, 16)

RED = (215, 25, 32)
INK = (20, 20, 24)
WHITE = (255, 255, 255)


# ---------------------------------------------------------------------------
# Rasteriser
# ---------------------------------------------------------------------------

class Hole(list):
    """A polygon that cuts its area out of the outline it sits inside."""


def _area2(poly):
    return sum(x0 * y1 - x1 * y0
               for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]))


def coverage(polys, width, height, sub=5):
    """Return {row: (x_lo, x_hi, values)} for the rows the polygons touch.

    values[i] is the coverage (0..1) of pixel x_lo + i.  Polygons are lists
    of (x, y) points in either winding order; overlapping polygons union,
    and a Hole removes its area from the polygon that encloses it.
    """
    edges = []
    for poly in polys:
        if (_area2(poly) < 0) != isinstance(poly, Hole):
            poly = poly[::-1]
        n = len(poly)
        for i in range(n):
            x0, y0 = poly[i]
            x1, y1 = poly[(i + 1) % n]
            if y0 == y1:
                continue
            d = 1
            if y0 > y1:
                x0, y0, x1, y1, d = x1, y1, x0, y0, -1
            edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0), d))
    if not edges:
        return {}
    edges.sort()
    row_lo = max(0, int(math.floor(edges[0][0])))
    row_hi = min(height - 1, int(math.ceil(max(e[1] for e in edges))))
    w = 1.0 / sub
    out = {}
    active = []
    nxt = 0
    nedges = len(edges)
    for row in range(row_lo, row_hi + 1):
        cov = None
        for k in range(sub):
            sy = row + (k + 0.5) * w
            while nxt < nedges and edges[nxt][0] <= sy:
                active.append(edges[nxt])
                nxt += 1
            if not active:
                continue
            active = [e for e in active if e[1] > sy]
            xs = sorted((e[2] + (sy - e[0]) * e[3], e[4])
                        for e in active if e[0] <= sy)
            wind = 0
            start = 0.0
            for x, d in xs:
                before = wind
                wind += d
                if before == 0 and wind != 0:
                    start = x
                elif before != 0 and wind == 0:
                    a = start if start > 0.0 else 0.0
                    b = x if x < width else float(width)
                    if b <= a:
                        continue
                    if cov is None:
                        cov = [0.0] * (width + 1)
                        diff = [0.0] * (width + 1)
                        lo, hi = width, 0
                    ia = int(a)
                    ib = int(b)
                    if ia < lo:
                        lo = ia
                    if ib > hi:
                        hi = ib
                    if ia == ib:
                        cov[ia] += (b - a) * w
                    else:
                        cov[ia] += (ia + 1 - a) * w
                        cov[ib] += (b - ib) * w
                        diff[ia + 1] += w
                        diff[ib] -= w
        if cov is not None:
            hi = min(hi, width - 1)
            full = list(accumulate(diff[lo:hi + 1]))
            vals = [c + f for c, f in zip(cov[lo:hi + 1], full)]
            out[row] = (lo, hi, vals)
    return out


class Canvas:
    """Premultiplied RGBA float canvas with 'over' compositing."""

    def __init__(self, width, height, background=None):
        self.w, self.h = width, height
        if background is None:
            fill = (0.0, 0.0, 0.0, 0.0)
        else:
            fill = tuple(c / 255.0 for c in background) + (1.0,)
        self.ch = [[[fill[i]] * width for _ in range(height)] for i in range(4)]

    def fill(self, polys, color, sub=5):
        cr, cg, cb = (c / 255.0 for c in color)
        R, G, B, A = self.ch
        for row, (lo, _hi, vals) in coverage(polys, self.w, self.h, sub).items():
            r, g, b, a = R[row], G[row], B[row], A[row]
            x = lo
            for c in vals:
                if c > 0.0:
                    if c >= 0.9999:
                        r[x], g[x], b[x], a[x] = cr, cg, cb, 1.0
                    else:
                        k = 1.0 - c
                        r[x] = cr * c + r[x] * k
                        g[x] = cg * c + g[x] * k
                        b[x] = cb * c + b[x] * k
                        a[x] = c + a[x] * k
                x += 1

    def rgba_rows(self):
        """Yield straight (non-premultiplied) RGBA rows as bytes."""
        R, G, B, A = self.ch
        for y in range(self.h):
            px = bytearray(4 * self.w)
            i = 0
            for r, g, b, a in zip(R[y], G[y], B[y], A[y]):
                if a >= 0.9999:
                    px[i] = int(r * 255.0 + 0.5)
                    px[i + 1] = int(g * 255.0 + 0.5)
                    px[i + 2] = int(b * 255.0 + 0.5)
                    px[i + 3] = 255
                elif a > 0.5 / 255.0:
                    s = 255.0 / a
                    px[i] = min(255, int(r * s + 0.5))
                    px[i + 1] = min(255, int(g * s + 0.5))
                    px[i + 2] = min(255, int(b * s + 0.5))
                    px[i + 3] = int(a * 255.0 + 0.5)
                i += 4
            yield bytes(px)


# ---------------------------------------------------------------------------
# Geometry helpers
# ---------------------------------------------------------------------------

def circle(cx, cy, r, n=None):
    if n is None:
        n = max(24, min(360, int(r * 2.2)))
    return [(cx + r * math.cos(2 * math.pi * i / n),
             cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def ring(cx, cy, r_out, r_in, n=None):
    if n is None:
        n = max(24, min(360, int(r_out * 2.2)))
    return [circle(cx, cy, r_out, n), Hole(circle(cx, cy, r_in, n))]


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def quad(y0, xa0, xa1, y1, xb0, xb1):
    """Slanted bar: edge [xa0, xa1] at y0, edge [xb0, xb1] at y1."""
    return [(xa0, y0), (xa1, y0), (xb1, y1), (xb0, y1)]


def slant(xt, yt, xb, yb, t):
    """Diagonal stroke of thickness t between two centre points, cut
    horizontally at both ends."""
    dx, dy = xb - xt, yb - yt
    hw = t * math.hypot(dx, dy) / abs(dy) / 2.0
    return quad(yt, xt - hw, xt + hw, yb, xb - hw, xb + hw)


def fillet(points, radius, closed=False, steps=10):
    """Round the corners of a polyline with arcs of the given radius."""
    n = len(points)
    out = []
    for i in range(n):
        p = points[i]
        if not closed and (i == 0 or i == n - 1):
            out.append(p)
            continue
        a = points[i - 1]
        b = points[(i + 1) % n]
        v1 = (a[0] - p[0], a[1] - p[1])
        v2 = (b[0] - p[0], b[1] - p[1])
        l1, l2 = math.hypot(*v1), math.hypot(*v2)
        u1 = (v1[0] / l1, v1[1] / l1)
        u2 = (v2[0] / l2, v2[1] / l2)
        cosang = max(-1.0, min(1.0, u1[0] * u2[0] + u1[1] * u2[1]))
        ang = math.acos(cosang)
        if radius <= 0 or ang > math.pi - 1e-6:
            out.append(p)
            continue
        d = min(radius / math.tan(ang / 2), l1 / 2, l2 / 2)
        r = d * math.tan(ang / 2)
        p1 = (p[0] + u1[0] * d, p[1] + u1[1] * d)
        p2 = (p[0] + u2[0] * d, p[1] + u2[1] * d)
        bis = (u1[0] + u2[0], u1[1] + u2[1])
        bl = math.hypot(*bis)
        h = r / math.sin(ang / 2)
        c = (p[0] + bis[0] / bl * h, p[1] + bis[1] / bl * h)
        s = math.atan2(p1[1] - c[1], p1[0] - c[0])
        e = math.atan2(p2[1] - c[1], p2[0] - c[0])
        sweep = e - s
        while sweep > math.pi:
            sweep -= 2 * math.pi
        while sweep < -math.pi:
            sweep += 2 * math.pi
        for j in range(steps + 1):
            t = s + sweep * j / steps
            out.append((c[0] + r * math.cos(t), c[1] + r * math.sin(t)))
    # drop coincident points left where two arcs meet
    clean = [out[0]]
    for q in out[1:]:
        if math.hypot(q[0] - clean[-1][0], q[1] - clean[-1][1]) > 1e-9:
            clean.append(q)
    if closed and len(clean) > 1 and math.hypot(
            clean[0][0] - clean[-1][0], clean[0][1] - clean[-1][1]) <= 1e-9:
        clean.pop()
    return clean


def stroke(points, t, closed=False):
    """Outline a polyline of width t with mitred joins and butt ends."""
    n = len(points)
    h = t / 2.0

    def normal(a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dy)
        return (-dy / ln, dx / ln)

    left, right = [], []
    for i in range(n):
        p = points[i]
        if closed or 0 < i < n - 1:
            n1 = normal(points[i - 1], p)
            n2 = normal(p, points[(i + 1) % n])
            m = (n1[0] + n2[0], n1[1] + n2[1])
            ml = math.hypot(*m)
            m = (m[0] / ml, m[1] / ml)
            k = h / max(0.2, m[0] * n1[0] + m[1] * n1[1])
        else:
            m = normal(p, points[1]) if i == 0 else normal(points[i - 1], p)
            k = h
        left.append((p[0] + m[0] * k, p[1] + m[1] * k))
        right.append((p[0] - m[0] * k, p[1] - m[1] * k))
    if closed:
        if abs(_area2(left)) < abs(_area2(right)):
            left, right = right, left
        return [left, Hole(right)]
    return [left + right[::-1]]


def transform(polys, sx, sy, ox, oy):
    return [type(p)((ox + x * sx, oy + y * sy) for x, y in p) for p in polys]


def rotate(polys, ang, cx=0.0, cy=0.0):
    ca, sa = math.cos(ang), math.sin(ang)
    return [type(p)((cx + x * ca - y * sa, cy + x * sa + y * ca) for x, y in p)
            for p in polys]


# ---------------------------------------------------------------------------
# Emblem: a red arena disc with a sword and a quill crossed over it.
# Unit coordinates: centre (0, 0), radius 1, y pointing down.
# ---------------------------------------------------------------------------

def sword_shape(bold=1.0):
    """Sword lying along +u: tip at +u, pommel at -u."""
    bw = 0.078 * bold                # blade half-width
    return [
        # blade with a pointed tip
        [(-0.30, -bw), (0.56, -bw), (0.80, 0.0), (0.56, bw), (-0.30, bw)],
        # cross-guard, slightly flared ends
        [(-0.36, -0.22 * bold), (-0.28, -0.19 * bold),
         (-0.28, 0.19 * bold), (-0.36, 0.22 * bold)],
        # grip
        rect(-0.62, -0.042 * bold, -0.34, 0.042 * bold),
        # pommel
        circle(-0.665, 0.0, 0.068 * bold, 40),
    ]


def sword_fuller():
    return [rect(-0.24, -0.016, 0.50, 0.016)]


QUILL_U0, QUILL_U1 = -0.33, 0.82      # extent of the plume along the shaft
PLUME_UPPER, PLUME_LOWER = 0.143, 0.098   # widest half-width on each side


def _plume(s):
    """Plume half-width (1 at its widest) at fraction s of its length, and
    the sideways bend of the shaft there."""
    w = (s ** 0.55) * ((1.0 - s) ** 0.85) / 0.3911
    return w, 0.07 * s * s


def quill_profile(pad=0.0, bold=1.0):
    """Feather lying along +u: nib at -u, plume tip at +u."""
    n = 60
    top, bot = [], []
    for i in range(n + 1):
        s = i / n
        u = QUILL_U0 + (QUILL_U1 - QUILL_U0) * s
        w, bend = _plume(s)
        top.append((u, bend - PLUME_UPPER * bold * w - pad))
        bot.append((u, bend + PLUME_LOWER * bold * w + pad))
    tip = (QUILL_U1 + pad * 1.5, _plume(1.0)[1])
    vane = top[:-1] + [tip] + bot[-2::-1]
    sh = 0.030 * bold + pad
    shaft = rect(-0.57, -sh, QUILL_U0 + 0.08, sh)
    nib = [(-0.81 - pad * 1.5, 0.0), (-0.55 - pad, -0.050 * bold - pad),
           (-0.55 - pad, 0.050 * bold + pad)]
    return [vane, shaft, nib]


def quill_details():
    """Red cuts drawn on top of the white quill at larger sizes."""
    polys = []
    span = QUILL_U1 - QUILL_U0
    # rachis: the spine of the plume, tapering towards the tip
    n = 30
    left, right = [], []
    for i in range(n + 1):
        s = 0.02 + 0.78 * i / n
        u = QUILL_U0 + span * s
        h = 0.014 * (1.0 - s) + 0.004
        bend = _plume(s)[1]
        left.append((u, bend - h))
        right.append((u, bend + h))
    polys.append(left + right[::-1])
    # barb notches slanting back towards the nib, two above, one below
    for s, side, depth in ((0.58, -1, 0.62), (0.40, -1, 0.55),
                           (0.30, 1, 0.55)):
        u = QUILL_U0 + span * s
        w, bend = _plume(s)
        half = (PLUME_UPPER if side < 0 else PLUME_LOWER) * w
        out = bend + side * (half + 0.04)
        inner = bend + side * half * (1.0 - depth)
        run = (out - inner) * side * 1.1
        polys.append([(u + 0.012, out), (u + 0.040, out),
                      (u - run, inner)])
    # nib slit
    polys.append([(-0.75, -0.005), (-0.62, -0.011), (-0.62, 0.011),
                  (-0.75, 0.005)])
    return polys


# At 16 px smooth diagonals turn to mush, so the smallest icon uses a
# hand-placed pixel pattern of the same sword-and-quill cross.
EMBLEM_16 = (
    "................",
    "................",
    "................",
    "...#........#...",
    "...###.....##...",
    "....###...##....",
    ".....###.##.....",
    "......####......",
    "...#...##.......",
    "....#.##.#......",
    ".....#....#.....",
    "....#.#....#....",
    "...#...#....#...",
    "................",
    "................",
    "................",
)


def emblem_layers(size, cx, cy, radius):
    """Return [(polys, colour)] for the emblem drawn at the given radius."""
    disc = ([circle(cx, cy, radius, max(48, int(radius * 4)))], RED)
    if size == 16:
        ox, oy = cx - 8, cy - 8
        pix = [rect(ox + x, oy + y, ox + x + 1, oy + y + 1)
               for y, line in enumerate(EMBLEM_16)
               for x, ch in enumerate(line) if ch == "#"]
        return [disc, (pix, WHITE)]
    small = size < 40
    # thicker strokes at small sizes so both pieces survive the scale-down
    bold, qbold = (1.3, 0.95) if small else (1.0, 1.0)
    gap = 0.075 if small else 0.035
    ang_sword = -math.pi / 4            # tip towards upper right
    ang_quill = -3 * math.pi / 4        # plume towards upper left
    scale = 0.97

    def place(polys, ang):
        k = radius * scale
        return transform(rotate(polys, ang), k, k, cx, cy)

    layers = [disc]
    if not small:
        layers.append((transform(ring(0, 0, 0.895, 0.855, 240), radius,
                                 radius, cx, cy), WHITE))
    layers.append((place(sword_shape(bold=bold), ang_sword), WHITE))
    if not small:
        layers.append((place(sword_fuller(), ang_sword), RED))
    # a red gap around the quill lifts it above the sword
    layers.append((place(quill_profile(pad=gap, bold=qbold), ang_quill), RED))
    layers.append((place(quill_profile(bold=qbold), ang_quill), WHITE))
    if not small:
        layers.append((place(quill_details(), ang_quill), RED))
    return layers


# ---------------------------------------------------------------------------
# Wordmark: a small geometric block font (cap height 1, y down).
# ---------------------------------------------------------------------------

T = 0.21            # stroke weight
H = T / 2


def _glyph(ch):
    """Return (advance width, polys) for one capital letter."""
    if ch == "P":
        w = 0.64
        bowl = fillet([(H, H), (w - H, H), (w - H, 0.58 - H), (H, 0.58 - H)],
                      0.20)
        return w, [rect(0, 0, T, 1)] + stroke(bowl, T)
    if ch == "R":
        w = 0.66
        bowl = fillet([(H, H), (w - H - 0.02, H), (w - H - 0.02, 0.56 - H),
                       (H, 0.56 - H)], 0.20)
        leg = slant(0.36, 0.56 - T, w - H, 1.0, T * 1.04)
        return w, [rect(0, 0, T, 1)] + stroke(bowl, T) + [leg]
    if ch in "OQ":
        w = 0.80
        loop = fillet([(H, H), (w - H, H), (w - H, 1 - H), (H, 1 - H)],
                      0.28, closed=True)
        polys = stroke(loop, T, closed=True)
        if ch == "Q":
            polys.append(slant(w * 0.56, 0.66, w + 0.05, 1.08, T))
        return w, polys
    if ch == "J":
        w = 0.58
        hook = fillet([(w - H, 0), (w - H, 1 - H), (H, 1 - H), (H, 0.64)],
                      0.24)
        return w, stroke(hook, T)
    if ch == "E":
        w = 0.56
        return w, [rect(0, 0, T, 1), rect(0, 0, w, T),
                   rect(0, 0.5 - T / 2, w * 0.9, 0.5 + T / 2),
                   rect(0, 1 - T, w, 1)]
    if ch == "C":
        w = 0.70
        arc = fillet([(w, H), (H, H), (H, 1 - H), (w, 1 - H)], 0.28)
        return w, stroke(arc, T)
    if ch == "T":
        w = 0.64
        return w, [rect(0, 0, w, T), rect(w / 2 - H, 0, w / 2 + H, 1)]
    if ch == "U":
        w = 0.70
        cup = fillet([(H, 0), (H, 1 - H), (w - H, 1 - H), (w - H, 0)], 0.28)
        return w, stroke(cup, T)
    if ch == "I":
        return T, [rect(0, 0, T, 1)]
    if ch == "L":
        w = 0.54
        return w, [rect(0, 0, T, 1), rect(0, 1 - T, w, 1)]
    if ch == "M":
        w = 0.92
        cx = w / 2
        return w, [rect(0, 0, T, 1), rect(w - T, 0, w, 1),
                   slant(H * 1.2, 0.0001, cx, 0.70, T * 1.02),
                   slant(w - H * 1.2, 0.0001, cx, 0.70, T * 1.02)]
    if ch == "A":
        w = 0.80
        cx = w / 2
        legs = [slant(cx, 0.0, H * 1.3, 1.0, T * 1.06),
                slant(cx, 0.0, w - H * 1.3, 1.0, T * 1.06)]
        return w, legs + [rect(0.16, 0.60, w - 0.16, 0.60 + T * 0.9)]
    if ch == " ":
        return 0.34, []
    raise ValueError("no glyph for %r" % ch)


def text_polys(text, x, y, cap, tracking=0.14):
    """Lay out text with its top-left corner at (x, y).  Returns (polys,
    width in pixels)."""
    polys = []
    pen = 0.0
    for i, ch in enumerate(text):
        adv, gp = _glyph(ch)
        polys += transform(gp, cap, cap, x + pen * cap, y)
        pen += adv + (tracking if i < len(text) - 1 else 0.0)
    return polys, pen * cap


def text_width(text, cap, tracking=0.14):
    return text_polys(text, 0, 0, cap, tracking)[1]


# ---------------------------------------------------------------------------
# Compositions
# ---------------------------------------------------------------------------

def render_art():
    cv = Canvas(ART_W, ART_H, WHITE)
    radius = 232
    cx, cy = ART_W / 2, 64 + radius
    for polys, col in emblem_layers(512, cx, cy, radius):
        cv.fill(polys, col)

    # "PROJECT" in red, widely tracked, flanked by thin rules
    cap1, track1 = 46, 0.62
    y1 = cy + radius + 64
    w1 = text_width("PROJECT", cap1, track1)
    p1, _ = text_polys("PROJECT", (ART_W - w1) / 2, y1, cap1, track1)
    gap, rule = 34, 150
    rules = [rect((ART_W - w1) / 2 - gap - rule, y1 + cap1 / 2 - 3,
                  (ART_W - w1) / 2 - gap, y1 + cap1 / 2 + 3),
             rect((ART_W + w1) / 2 + gap, y1 + cap1 / 2 - 3,
                  (ART_W + w1) / 2 + gap + rule, y1 + cap1 / 2 + 3)]
    cv.fill(p1 + rules, RED)

    # "QUILLMAR" large in ink
    cap2, track2 = 128, 0.16
    y2 = y1 + cap1 + 44
    w2 = text_width("QUILLMAR", cap2, track2)
    p2, _ = text_polys("QUILLMAR", (ART_W - w2) / 2, y2, cap2, track2)
    cv.fill(p2, INK)
    return cv


def render_icon(size):
    cv = Canvas(size, size, None)
    r = size * 0.5 - (0.5 if size <= 32 else size / 128.0)
    sub = 5 if size >= 128 else 16
    for polys, col in emblem_layers(size, size / 2.0, size / 2.0, r):
        cv.fill(polys, col, sub)
    return cv


# ---------------------------------------------------------------------------
# File writers
# ---------------------------------------------------------------------------

def png_bytes(width, height, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(tag, data):
        c = tag + data
        return (struct.pack(">I", len(data)) + c
                + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(size, rows):
    """Classic 32-bit icon image: BITMAPINFOHEADER, bottom-up BGRA, AND mask."""
    hdr = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                      size * size * 4, 0, 0, 0, 0)
    xor = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for r in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            rr, gg, bb, aa = r[4 * x:4 * x + 4]
            xor += bytes((bb, gg, rr, aa))
            if aa == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    return hdr + bytes(xor) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, payload bytes)."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32,
                               len(data), offset)
        offset += len(data)
        body += data
    return head + entries + body


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_art.py OUT_DIR\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)

    art = render_art()
    with open(os.path.join(out, "art.png"), "wb") as f:
        f.write(png_bytes(ART_W, ART_H, list(art.rgba_rows())))

    images = []
    for size in ICON_SIZES:
        rows = list(render_icon(size).rgba_rows())
        if size >= 256:
            images.append((size, png_bytes(size, size, rows)))
        else:
            images.append((size, dib_bytes(size, rows)))
    with open(os.path.join(out, "app.ico"), "wb") as f:
        f.write(ico_bytes(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
