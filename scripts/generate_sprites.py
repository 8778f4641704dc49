#!/usr/bin/env python3
"""Draws the HUD's pictures into content/sprites/ (committed output).

Every picture is flat vector art: shapes given as signed distance functions (pixels, negative
inside) are covered with one pixel of anti-aliasing and laid over each other with straight
alpha. Pictures the game tints through the widget colour (bars, blips, lights, buttons,
confetti, panels, the minimap) are white and grey only, so the tint is what shows; icons drawn
with a white tint (trophy, skull, steering wheel, nitro flame, bullet, the health bar's three
colours) carry their own colours. Sizes follow the rectangles the HUD gives them, so the
stretched pictures keep round ends.

    python3 scripts/generate_sprites.py          # write the pictures
    python3 scripts/generate_sprites.py --check  # exit 1 if a picture is out of date

--check compares decoded pixels, not file bytes, so another zlib build cannot fail it.
Image frame: x to the right, y down, in pixels from the picture's top-left corner.

Standard library only.
"""

import argparse
import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "content", "sprites")

WHITE = (1.0, 1.0, 1.0)


# =============================================================================================
# [SECTION] Canvas
# =============================================================================================

def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


class Canvas:
    """Premultiplied RGBA floats; `matte` is the colour written under fully clear pixels
    (so mipmaps of the picture do not bleed a foreign colour into its edges)."""

    def __init__(self, w, h, matte=WHITE):
        self.w, self.h = w, h
        self.matte = matte
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def _box(self, bbox):
        if bbox is None:
            return 0, 0, self.w, self.h
        x0, y0, x1, y1 = bbox
        return (max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1),
                min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1))

    def paint(self, alpha_at, colour, bbox=None, opacity=1.0):
        """Lays `colour` (an RGB tuple or f(x, y) -> RGB) over the picture where
        `alpha_at(x, y)` (0..1) covers it."""
        x0, y0, x1, y1 = self._box(bbox)
        const = not callable(colour)
        for y in range(y0, y1):
            fy = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                fx = x + 0.5
                a = alpha_at(fx, fy) * opacity
                if a <= 0.0:
                    continue
                c = colour if const else colour(fx, fy)
                p = self.px[row + x]
                k = 1.0 - a
                p[0] = c[0] * a + p[0] * k
                p[1] = c[1] * a + p[1] * k
                p[2] = c[2] * a + p[2] * k
                p[3] = a + p[3] * k

    def fill(self, sdf, colour, bbox=None, opacity=1.0):
        """Covers the inside of `sdf` (pixels, negative inside) with a one-pixel soft edge."""
        self.paint(lambda x, y: clamp01(0.5 - sdf(x, y)), colour, bbox, opacity)

    def cut(self, sdf, bbox=None, keep=0.0):
        """Clears the inside of `sdf`, leaving `keep` of what was there."""
        x0, y0, x1, y1 = self._box(bbox)
        for y in range(y0, y1):
            for x in range(x0, x1):
                a = clamp01(0.5 - sdf(x + 0.5, y + 0.5)) * (1.0 - keep)
                if a > 0.0:
                    p = self.px[y * self.w + x]
                    for i in range(4):
                        p[i] *= 1.0 - a

    def rgba_rows(self):
        rows = []
        mr, mg, mb = (int(round(clamp01(c) * 255)) for c in self.matte)
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                ab = int(round(clamp01(a) * 255))
                if ab == 0:
                    row += bytes((mr, mg, mb, 0))
                else:
                    row += bytes((int(round(clamp01(r / a) * 255)), int(round(clamp01(g / a) * 255)),
                                  int(round(clamp01(b / a) * 255)), ab))
            rows.append(bytes(row))
        return rows


# =============================================================================================
# [SECTION] Shapes (signed distance in pixels, negative inside)
# =============================================================================================

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r_out, r_in):
    mid, half = (r_out + r_in) * 0.5, (r_out - r_in) * 0.5
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - mid) - half


def rounded_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def capsule(ax, ay, bx, by, r):
    """A segment from a to b thickened by r."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def d(x, y):
        t = clamp01(((x - ax) * dx + (y - ay) * dy) / ll)
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - r
    return d


def polygon(points):
    """Any simple polygon (even-odd inside test)."""
    pts = list(points)
    n = len(pts)
    edges = []
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        dx, dy = bx - ax, by - ay
        edges.append((ax, ay, bx, by, dx, dy, dx * dx + dy * dy or 1e-9))

    def d(x, y):
        best = 1e30
        inside = False
        for ax, ay, bx, by, dx, dy, ll in edges:
            t = ((x - ax) * dx + (y - ay) * dy) / ll
            t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
            ex, ey = x - ax - dx * t, y - ay - dy * t
            dd = ex * ex + ey * ey
            if dd < best:
                best = dd
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        dist = math.sqrt(best)
        return -dist if inside else dist
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def outline(shape, width):
    """A band `width` pixels wide centred on the edge of `shape`."""
    return lambda x, y: abs(shape(x, y)) - width * 0.5


def bounds(points, pad=0.0):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


def grey(v):
    return (v, v, v)


def vertical(top, bottom, y0, y1):
    """A colour from `top` at y0 to `bottom` at y1."""
    def c(x, y):
        t = clamp01((y - y0) / (y1 - y0))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return c


def scale(colour, k):
    return tuple(clamp01(c * k) for c in colour)


# =============================================================================================
# [SECTION] Pictures
# =============================================================================================

def panel(w, h, r):
    """A rounded plate for the dark HUD boxes: a soft top-to-bottom shade and a bright rim."""
    c = Canvas(w, h)
    body = rounded_box(1, 1, w - 1, h - 1, r)
    c.fill(body, vertical(grey(1.0), grey(0.8), 0, h), opacity=0.92)
    c.fill(intersect(body, lambda x, y: -(body(x, y) + 2.5)), WHITE)
    return c


def bar_background(w, h):
    """The bar's groove: a capsule shaded darker at the top, as if sunk in."""
    c = Canvas(w, h)
    body = rounded_box(0.5, 0.5, w - 0.5, h - 0.5, (h - 1) * 0.5)
    c.fill(body, vertical(grey(0.7), grey(1.0), 0, h))
    c.fill(intersect(body, lambda x, y: -(body(x, y) + 1.5)), WHITE)
    return c


def bar_fill(w, h, colour):
    """A glossy capsule: the bright top half, a darker bottom, a thin highlight line."""
    c = Canvas(w, h, matte=colour)
    body = rounded_box(0.5, 0.5, w - 0.5, h - 0.5, (h - 1) * 0.5)
    c.fill(body, vertical(scale(colour, 1.0), scale(colour, 0.72), h * 0.45, h))
    shine = rounded_box(h * 0.35, h * 0.16, w - h * 0.35, h * 0.38, h * 0.11)
    c.fill(shine, WHITE, opacity=0.45)
    return c


def light(size):
    """A lamp lens: lit from the upper left, a darker rim and a small highlight."""
    c = Canvas(size, size)
    m = size * 0.5
    r = m - 2
    hx, hy = m - r * 0.3, m - r * 0.35

    def shade(x, y):
        t = clamp01(math.hypot(x - hx, y - hy) / (r * 1.5))
        return grey(1.0 - 0.35 * t)
    c.fill(circle(m, m, r), shade)
    c.fill(ring(m, m, r, r - size * 0.06), grey(0.5))
    c.paint(lambda x, y: 0.85 * (1.0 - smoothstep(0, r * 0.28, math.hypot(x - hx, y - hy))), WHITE)
    return c


def soft_dot(size, core):
    """A glowing spark: a Gaussian halo around a small solid core."""
    c = Canvas(size, size)
    m = size * 0.5
    sigma = size * 0.2
    c.paint(lambda x, y: math.exp(-((x - m) ** 2 + (y - m) ** 2) / (2 * sigma * sigma)), WHITE)
    c.fill(circle(m, m, size * core), WHITE)
    return c


def glow(w, h):
    """The bottom bar's haze: brightest along the bottom edge, fading up and at both ends."""
    c = Canvas(w, h)
    c.paint(lambda x, y: (y / h) ** 1.8 * smoothstep(0, w * 0.12, x) * smoothstep(w, w * 0.88, x), WHITE)
    return c


def minimap_radar(size):
    """The map disc: a translucent plate with range rings, cross hairs and a radar sweep."""
    c = Canvas(size, size)
    m = size * 0.5
    r = m - 1
    c.fill(circle(m, m, r), WHITE, opacity=0.82)

    def sweep(x, y):
        if math.hypot(x - m, y - m) > r:
            return 0.0
        a = (math.atan2(y - m, x - m) + math.pi * 0.5) % (2 * math.pi)  # 0 at the top, clockwise
        return 0.18 * (1.0 - a / (math.pi * 0.5)) if a < math.pi * 0.5 else 0.0
    c.paint(sweep, WHITE)
    for k in (1, 2):
        c.fill(ring(m, m, r * k / 3 + 0.8, r * k / 3 - 0.8), WHITE)
    c.fill(rounded_box(m - 0.8, m - r + 6, m + 0.8, m + r - 6, 0.8), WHITE)
    c.fill(rounded_box(m - r + 6, m - 0.8, m + r - 6, m + 0.8, 0.8), WHITE)
    return c


def minimap_rim(size):
    """The map's frame: a solid ring, a thin inner line and ticks at the four compass points."""
    c = Canvas(size, size)
    m = size * 0.5
    r = m - 1
    band = size * 0.045
    c.fill(ring(m, m, r, r - band), WHITE)
    c.fill(ring(m, m, r - band - 3, r - band - 4.5), WHITE, opacity=0.6)
    for deg in (0, 90, 180, 270):
        a = math.radians(deg)
        ux, uy = math.cos(a), math.sin(a)
        c.fill(capsule(m + ux * (r - band), m + uy * (r - band), m + ux * (r - band - 12), m + uy * (r - band - 12), 2.2),
               WHITE)
    return c


def blip(size):
    """A map dot: a white disc with a darker edge so the tint reads on any ground."""
    c = Canvas(size, size)
    m = size * 0.5
    c.fill(circle(m, m, m - 2), grey(0.45))
    c.fill(circle(m, m, m - 2 - size * 0.1), WHITE)
    return c


def blip_meteor(size):
    """A falling rock: a lumpy brown stone with craters and a hot orange edge."""
    c = Canvas(size, size, matte=(0.9, 0.45, 0.1))
    m = size * 0.5
    pts = []
    for i in range(11):
        a = 2 * math.pi * i / 11
        rr = m * (0.78 + 0.12 * math.sin(3 * a + 0.7) + 0.06 * math.cos(5 * a))
        pts.append((m + rr * math.cos(a), m + rr * math.sin(a)))
    rock = polygon(pts)
    c.fill(rock, (1.0, 0.55, 0.12), bounds(pts))
    inner = lambda x, y: rock(x, y) + size * 0.07
    c.fill(inner, vertical((0.62, 0.5, 0.42), (0.38, 0.3, 0.25), 0, size), bounds(pts))
    for cx, cy, cr in ((0.4, 0.42, 0.12), (0.63, 0.58, 0.09), (0.45, 0.68, 0.07)):
        c.fill(circle(size * cx, size * cy, size * cr), (0.3, 0.23, 0.19))
    return c


def blip_target(size):
    """Where a rock will land: a ring, four inward ticks and a centre dot (tinted red)."""
    c = Canvas(size, size)
    m = size * 0.5
    r = m - 3
    c.fill(ring(m, m, r, r - size * 0.09), WHITE)
    for deg in (0, 90, 180, 270):
        a = math.radians(deg)
        ux, uy = math.cos(a), math.sin(a)
        c.fill(capsule(m + ux * (r - 2), m + uy * (r - 2), m + ux * r * 0.45, m + uy * r * 0.45, size * 0.04), WHITE)
    c.fill(circle(m, m, size * 0.08), WHITE)
    return c


def arrow_points(cx, cy, length, width, left):
    """A fat arrow pointing left or right, centred at (cx, cy)."""
    s = -1.0 if left else 1.0
    head = length * 0.5
    shaft = width * 0.36
    pts = [(-length / 2, -shaft), (length / 2 - head, -shaft), (length / 2 - head, -width / 2), (length / 2, 0),
           (length / 2 - head, width / 2), (length / 2 - head, shaft), (-length / 2, shaft)]
    return [(cx + s * x, cy + y) for x, y in pts]


def arrow_button(size, left):
    """A round touch button with its arrow cut through, so the arrow reads whatever the tint."""
    c = Canvas(size, size)
    m = size * 0.5
    c.fill(circle(m, m, m - 1), WHITE)
    pts = arrow_points(m, m, size * 0.5, size * 0.46, left)
    c.cut(polygon(pts), bounds(pts))
    c.cut(ring(m, m, m - size * 0.06, m - size * 0.085), keep=0.5)
    return c


def arrows_keys(w, h):
    """The arrow-key scheme: two key caps with a left and a right arrow."""
    c = Canvas(w, h)
    cap = h - 8
    for i, left in ((0, True), (1, False)):
        x0 = w * 0.5 - cap - 6 if i == 0 else w * 0.5 + 6
        box = rounded_box(x0, 4, x0 + cap, 4 + cap, cap * 0.18)
        c.fill(box, WHITE, opacity=0.18)
        c.fill(outline(box, 6), WHITE)
        pts = arrow_points(x0 + cap * 0.5, 4 + cap * 0.5, cap * 0.52, cap * 0.46, left)
        c.fill(polygon(pts), WHITE, bounds(pts))
    return c


def round_button(size):
    """A domed touch button: bright centre, darker edge, a bright rim and a gloss on top."""
    c = Canvas(size, size)
    m = size * 0.5
    r = m - 1
    c.fill(circle(m, m, r), lambda x, y: grey(1.0 - 0.25 * clamp01(math.hypot(x - m, y - m * 0.8) / r)))
    c.fill(ring(m, m, r, r - size * 0.035), WHITE)
    gloss = lambda x, y: math.hypot((x - m) / 0.8, y - m * 0.55) - r * 0.55
    c.fill(intersect(gloss, circle(m, m, r - size * 0.07)), WHITE, opacity=0.25)
    return c


def steering_wheel(size):
    """A racing wheel seen from the driver: silver rim, three spokes, a hub and a red top mark."""
    c = Canvas(size, size, matte=grey(0.8))
    m = size * 0.5
    r_out, r_in = m - 2, m - 2 - size * 0.085
    rim = ring(m, m, r_out, r_in)
    c.fill(rim, grey(0.25))
    c.fill(ring(m, m, r_out - 3, r_in + 3), vertical(grey(0.95), grey(0.7), 0, size))
    top = intersect(ring(m, m, r_out - 3, r_in + 3),
                    lambda x, y: abs(math.atan2(x - m, m - y)) * (m - 2) - size * 0.035)
    c.fill(top, (0.9, 0.12, 0.1))
    hub_r = size * 0.16
    spoke_w = size * 0.05
    for deg in (180, 0, 90):  # left, right, down
        a = math.radians(deg)
        ex, ey = m + math.cos(a) * (r_in + 2), m + math.sin(a) * (r_in + 2)
        spoke = capsule(m, m, ex, ey, spoke_w)
        c.fill(spoke, grey(0.25))
        c.fill(capsule(m, m, ex, ey, spoke_w - 3), grey(0.78))
    c.fill(circle(m, m, hub_r), grey(0.25))
    c.fill(circle(m, m, hub_r - 3), vertical(grey(0.6), grey(0.4), m - hub_r, m + hub_r))
    c.fill(circle(m, m, hub_r * 0.35), grey(0.85))
    return c


def skull(size):
    """A cartoon skull: bone-white cranium and jaw, dark eyes and nose, teeth, a dark outline."""
    ink = (0.12, 0.1, 0.1)
    bone = vertical((0.98, 0.96, 0.9), (0.8, 0.77, 0.7), size * 0.1, size * 0.9)
    c = Canvas(size, size, matte=ink)
    s = size / 256.0
    head = union(circle(128 * s, 108 * s, 88 * s), rounded_box(72 * s, 130 * s, 184 * s, 228 * s, 22 * s))
    c.fill(lambda x, y: head(x, y) - 6 * s, ink)
    c.fill(head, bone)
    for ex in (92, 164):
        c.fill(lambda x, y, ex=ex: math.hypot((x - ex * s) / 1.0, (y - 120 * s) / 1.15) - 25 * s, ink)
    nose = [(128 * s, 146 * s), (114 * s, 172 * s), (142 * s, 172 * s)]
    c.fill(lambda x, y: polygon(nose)(x, y) - 3 * s, ink, bounds(nose, 4 * s))
    for tx in (100, 128, 156):
        c.fill(rounded_box(tx * s - 2.5 * s, 192 * s, tx * s + 2.5 * s, 226 * s, 2.5 * s), ink)
    c.fill(rounded_box(80 * s, 190 * s, 176 * s, 195 * s, 2.5 * s), ink)
    return c


def trophy(size):
    """A gold cup: bowl with two handles, stem, a two-step base and a white shine."""
    ink = (0.4, 0.26, 0.04)
    gold = vertical((1.0, 0.88, 0.35), (0.85, 0.55, 0.08), size * 0.05, size * 0.95)
    c = Canvas(size, size, matte=ink)
    s = size / 256.0
    bowl_pts = [(58 * s, 26 * s), (198 * s, 26 * s)]
    for i in range(17):  # the bowl's round bottom
        a = math.pi * i / 16
        bowl_pts.append((128 * s + 70 * s * math.cos(a), 96 * s + 62 * s * math.sin(a)))
    bowl = polygon(bowl_pts)
    handles = union(ring(58 * s, 82 * s, 34 * s, 22 * s), ring(198 * s, 82 * s, 34 * s, 22 * s))
    stem = polygon([(114 * s, 150 * s), (142 * s, 150 * s), (150 * s, 196 * s), (106 * s, 196 * s)])
    base = union(rounded_box(84 * s, 194 * s, 172 * s, 214 * s, 5 * s), rounded_box(66 * s, 212 * s, 190 * s, 238 * s, 6 * s))
    cup = union(bowl, handles, stem, base)
    c.fill(lambda x, y: cup(x, y) - 5 * s, ink)
    c.fill(cup, gold)
    c.fill(rounded_box(80 * s, 38 * s, 96 * s, 118 * s, 8 * s), WHITE, opacity=0.55)
    star = [(128 * s + (26 if i % 2 == 0 else 11) * s * math.sin(math.pi * i / 5),
             90 * s - (26 if i % 2 == 0 else 11) * s * math.cos(math.pi * i / 5)) for i in range(10)]
    c.fill(polygon(star), (1.0, 0.97, 0.75), bounds(star))
    return c


def confetti(w, h):
    """A paper scrap with a fold: one half a little darker (tinted per piece)."""
    c = Canvas(w, h)
    body = rounded_box(1, 1, w - 1, h - 1, 2)
    c.fill(body, lambda x, y: WHITE if x + (y - h / 2) * 0.4 < w * 0.55 else grey(0.78))
    return c


def nitro_icon(size):
    """A nitro flame: a blue outer flame around a hot white-cyan core."""
    c = Canvas(size, size, matte=(0.1, 0.4, 1.0))
    m = size * 0.5

    def flame(cx, base, width, height, lean):
        """Round at the bottom (the first `u0` of the height), tapering to a leaning tip."""
        u0 = 0.35
        n = 24
        side = []
        for i in range(n + 1):
            u = i / n
            if u < u0:
                hw = math.sqrt(max(0.0, 1 - (1 - u / u0) ** 2))
            else:
                hw = ((1 - u) / (1 - u0)) ** 1.3
            side.append((u, hw * width * 0.5))
        right = [(cx + lean * width * u * u + hw, base - u * height) for u, hw in side]
        left = [(cx + lean * width * u * u - hw, base - u * height) for u, hw in reversed(side)]
        return right + left[1:-1]
    # Three tongues make the outer flame; the core is one slimmer tongue.
    tongues = [flame(m, size * 0.93, size * 0.62, size * 0.86, 0.06),
               flame(m - size * 0.17, size * 0.9, size * 0.36, size * 0.5, -0.35),
               flame(m + size * 0.17, size * 0.9, size * 0.36, size * 0.56, 0.35)]
    outer = union(*(polygon(t) for t in tongues))
    box = bounds([p for t in tongues for p in t], size * 0.04)
    c.fill(lambda x, y: outer(x, y) - size * 0.025, (0.05, 0.15, 0.45), box)
    c.fill(outer, vertical((0.45, 0.85, 1.0), (0.1, 0.35, 1.0), size * 0.1, size * 0.9), box)
    inner = flame(m, size * 0.86, size * 0.32, size * 0.46, -0.05)
    c.fill(polygon(inner), vertical((1.0, 1.0, 1.0), (0.6, 0.95, 1.0), size * 0.4, size * 0.86), bounds(inner))
    return c


def bullet_icon(size):
    """An upright cartridge: copper tip, brass case with a groove and a darker rim."""
    ink = (0.22, 0.14, 0.05)
    c = Canvas(size, size, matte=ink)
    s = size / 128.0
    cx = 64 * s
    hw = 17 * s
    tip = [(cx - hw, 52 * s)]
    for i in range(1, 12):  # the ogive
        t = i / 12
        tip.append((cx - hw * math.cos(t * math.pi * 0.5) ** 0.8, 52 * s - 40 * s * math.sin(t * math.pi * 0.5)))
    tip = tip + [(2 * cx - x, y) for x, y in reversed(tip)]
    case = rounded_box(cx - hw, 50 * s, cx + hw, 112 * s, 3 * s)
    rim = rounded_box(cx - hw - 3 * s, 106 * s, cx + hw + 3 * s, 118 * s, 3 * s)
    shape = union(polygon(tip), case, rim)
    c.fill(lambda x, y: shape(x, y) - 4 * s, ink)
    c.fill(polygon(tip), lambda x, y: (0.95, 0.55, 0.3) if x < cx - 4 * s else (0.78, 0.4, 0.2), bounds(tip))
    brass = lambda x, y: (1.0, 0.85, 0.4) if x < cx - 6 * s else (0.88, 0.66, 0.22)
    c.fill(case, brass)
    c.fill(rim, lambda x, y: scale(brass(x, y), 0.85))
    c.fill(rounded_box(cx - hw, 96 * s, cx + hw, 100 * s, 1 * s), ink)
    return c


def outputs():
    """Picture name -> a function drawing it."""
    return {
        "ArrowLeft": lambda: arrow_button(128, left=True),
        "ArrowRight": lambda: arrow_button(128, left=False),
        "Arrows": lambda: arrows_keys(256, 128),
        "BarBackground": lambda: bar_background(256, 28),
        "BarFill": lambda: bar_fill(256, 24, WHITE),
        "BarGreen": lambda: bar_fill(256, 24, (0.22, 0.85, 0.25)),
        "BarYellow": lambda: bar_fill(256, 24, (1.0, 0.8, 0.1)),
        "BarRed": lambda: bar_fill(256, 24, (0.92, 0.16, 0.12)),
        "Blip": lambda: blip(64),
        "BlipMeteor": lambda: blip_meteor(64),
        "BlipMeteorTarget": lambda: blip_target(64),
        "BulletIcon": lambda: bullet_icon(128),
        "Card": lambda: panel(256, 56, 14),
        "Confetti": lambda: confetti(36, 20),
        "Glow": lambda: glow(128, 32),
        "Light": lambda: light(128),
        "MinimapRadar": lambda: minimap_radar(256),
        "MinimapRim": lambda: minimap_rim(256),
        "NitroIcon": lambda: nitro_icon(128),
        "Panel": lambda: panel(240, 88, 18),
        "RoundButton": lambda: round_button(128),
        "Skull": lambda: skull(256),
        "Spark": lambda: soft_dot(64, 0.08),
        "SteeringWheel": lambda: steering_wheel(256),
        "Trophy": lambda: trophy(256),
    }


# =============================================================================================
# [SECTION] PNG
# =============================================================================================

def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def encode_png(w, h, rows):
    """8-bit RGBA, every row with the Sub filter (flat art compresses well with it)."""
    raw = bytearray()
    for row in rows:
        raw.append(1)
        raw += row[:4]
        raw += bytes((row[i] - row[i - 4]) & 0xFF for i in range(4, len(row)))
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def decode_png(data):
    """(w, h, rows) of an 8-bit RGBA non-interlaced PNG, or None for anything else."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, head = 8, bytearray(), None
    while pos + 8 <= len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if not head or head[2:5] != (8, 6, 0) or head[6] != 0:
        return None
    w, h = head[0], head[1]
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error:
        return None
    stride = w * 4
    if len(raw) != h * (stride + 1):
        return None
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        cur = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = cur[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif f == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif f == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif f != 0:
                return None
        rows.append(bytes(cur))
        prev = cur
    return w, h, rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="report out-of-date pictures instead of writing them")
    args = ap.parse_args()
    stale = []
    made = outputs()
    for name, draw in sorted(made.items()):
        path = os.path.join(OUT_DIR, name + ".png")
        canvas = draw()
        rows = canvas.rgba_rows()
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = decode_png(f.read())
        if old == (canvas.w, canvas.h, rows):
            continue
        if args.check:
            stale.append(name)
            continue
        os.makedirs(OUT_DIR, exist_ok=True)
        with open(path, "wb") as f:
            f.write(encode_png(canvas.w, canvas.h, rows))
        print("wrote", os.path.relpath(path, ROOT))
    if os.path.isdir(OUT_DIR):
        extra = sorted(f for f in os.listdir(OUT_DIR) if f.endswith(".png") and f[:-4] not in made)
        if extra:
            print("not made here (left as they are):", ", ".join(extra))
    if stale:
        print("out of date:", ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
