#!/usr/bin/env python3
"""Writes the car templates under content/templates/Player/ (committed output).

Every car is built by one function, `build_car`, from what all cars share (the components a
car carries, its panels, tyres, rims, tuning slots, lights, effects and shadow) and one row of
the table `CARS` that says how this car differs: size, wheels, mass, speed, drive force,
health, handling and colours. Change the shared build here, never in the JSON files, so the
cars cannot drift apart.

    python3 scripts/generate_vehicle_templates.py          # write the templates
    python3 scripts/generate_vehicle_templates.py --check  # exit 1 if a file is out of date

Frame: metres, Y up, +Z forward, +X right; the car's origin is on the ground under its
centre with the car resting on its wheels. Speeds are km/h (the vehicle kit's
maxSpeedForward unit), forces N, masses kg.

Standard library only.
"""

import argparse
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "content", "templates", "Player")

# The opponents' health bar (a child with the AI code's CanvasAI component).
WITH_CANVAS_AI = True

PAINT_SHADER = "3DAutosports/Car Paint"  # marks the materials the body paint reaches
GRAVITY = 9.81


# =============================================================================================
# [SECTION] Per-car differences
# =============================================================================================
#
# length, width     outside size of the car, m (width over the tyres)
# bodyHeight        height of the lower body, m
# nose, tail        share of the body length under the hood and the trunk
# cabin             (width share of the body, height m, length m, centre z m)
# wheelRadius/Width m; wheelbase m; travel: suspension travel m; clearance: body bottom m
# mass kg; speed km/h; force N (drive at full throttle); health: damage the car takes
# steer: steering angle at full lock, degrees; friction: tyre friction
# paint, accent: RGB 0..1 (accent: the stock hood stripe and a cargo box)
# tier: the catalogue tier the set-up component carries (not read by the game)
# extras: "cargo" (a box on the tail), "cage" (roll bars over the cabin), "blade" (a push blade
#         as the stock front bumper), "snorkel" (an intake beside the cabin)
# camera: (arena distance offset, height offset, showroom distance offset, height offset), m

CARS = [
    # --- the player's cars ("Player/Vehicles/") -------------------------------------------
    dict(name="Rustbucket", folder="Vehicles", tier="Tier1",
         length=4.4, width=1.95, bodyHeight=0.62, nose=0.27, tail=0.24, cabin=(0.84, 0.52, 1.75, -0.15),
         wheelRadius=0.36, wheelWidth=0.27, wheelbase=2.65, travel=0.26, clearance=0.22,
         mass=1350, speed=46, force=5600, health=850, steer=32, friction=1.8,
         paint=(0.62, 0.30, 0.14), accent=(0.18, 0.17, 0.16), extras=(), camera=(0.0, 0.0, 0.0, 0.0)),
    dict(name="Hornet", folder="Vehicles", tier="Tier1",
         length=4.1, width=1.9, bodyHeight=0.52, nose=0.32, tail=0.2, cabin=(0.8, 0.46, 1.5, -0.2),
         wheelRadius=0.33, wheelWidth=0.26, wheelbase=2.5, travel=0.22, clearance=0.2,
         mass=1080, speed=60, force=6200, health=650, steer=34, friction=1.9,
         paint=(0.98, 0.78, 0.05), accent=(0.05, 0.05, 0.05), extras=(), camera=(-0.2, -0.1, 0.0, 0.0)),
    dict(name="Brawler", folder="Vehicles", tier="Tier2",
         length=4.8, width=2.05, bodyHeight=0.7, nose=0.28, tail=0.3, cabin=(0.86, 0.56, 1.55, 0.15),
         wheelRadius=0.39, wheelWidth=0.3, wheelbase=2.9, travel=0.28, clearance=0.25,
         mass=1650, speed=52, force=7600, health=1050, steer=30, friction=1.8,
         paint=(0.12, 0.38, 0.72), accent=(0.1, 0.1, 0.12), extras=("snorkel",), camera=(0.3, 0.1, 0.2, 0.1)),
    dict(name="Bulldozer", folder="Vehicles", tier="Tier2",
         length=4.9, width=2.15, bodyHeight=0.8, nose=0.3, tail=0.22, cabin=(0.88, 0.6, 1.7, -0.1),
         wheelRadius=0.42, wheelWidth=0.32, wheelbase=2.95, travel=0.28, clearance=0.27,
         mass=2200, speed=42, force=9000, health=1350, steer=28, friction=1.75,
         paint=(0.2, 0.45, 0.18), accent=(0.12, 0.12, 0.1), extras=("blade",), camera=(0.5, 0.2, 0.3, 0.15)),
    dict(name="Viper", folder="Vehicles", tier="Tier3",
         length=4.45, width=1.98, bodyHeight=0.48, nose=0.36, tail=0.2, cabin=(0.76, 0.42, 1.35, -0.3),
         wheelRadius=0.34, wheelWidth=0.3, wheelbase=2.7, travel=0.2, clearance=0.19,
         mass=1180, speed=68, force=7400, health=600, steer=32, friction=2.0,
         paint=(0.78, 0.05, 0.08), accent=(0.04, 0.04, 0.04), extras=(), camera=(0.0, -0.1, 0.0, 0.0)),
    # The catalogue's placeholder: the showroom shows a suggestion panel for it. It is still a
    # complete car, under wraps (dark paint), should anything load it.
    dict(name="MysteryCar", folder="Vehicles", tier="Tier1",
         length=4.4, width=1.95, bodyHeight=0.6, nose=0.28, tail=0.24, cabin=(0.84, 0.5, 1.7, -0.15),
         wheelRadius=0.36, wheelWidth=0.27, wheelbase=2.65, travel=0.25, clearance=0.22,
         mass=1300, speed=50, force=6000, health=800, steer=32, friction=1.8,
         paint=(0.09, 0.09, 0.1), accent=(0.2, 0.2, 0.22), extras=(), camera=(0.0, 0.0, 0.0, 0.0)),

    # --- the big vehicles ("Player/BigCar/") ----------------------------------------------
    dict(name="Hauler", folder="BigCar", tier="Tier1",
         length=7.2, width=2.7, bodyHeight=1.0, nose=0.16, tail=0.56, cabin=(0.92, 1.0, 1.5, 1.7),
         wheelRadius=0.62, wheelWidth=0.44, wheelbase=4.6, travel=0.36, clearance=0.5,
         mass=6000, speed=40, force=26000, health=2600, steer=28, friction=1.8,
         paint=(0.85, 0.42, 0.06), accent=(0.2, 0.2, 0.2), extras=("cargo",), camera=(4.0, 1.8, 2.5, 1.0)),
    dict(name="Crusher", folder="BigCar", tier="Tier2",
         length=5.6, width=3.1, bodyHeight=0.85, nose=0.3, tail=0.26, cabin=(0.8, 0.75, 1.9, -0.1),
         wheelRadius=0.92, wheelWidth=0.62, wheelbase=3.7, travel=0.5, clearance=0.95,
         mass=4800, speed=46, force=24000, health=2300, steer=32, friction=1.9,
         paint=(0.45, 0.1, 0.6), accent=(0.08, 0.08, 0.08), extras=("cage",), camera=(3.5, 2.2, 2.0, 1.4)),
    dict(name="Mammoth", folder="BigCar", tier="Tier3",
         length=7.6, width=3.3, bodyHeight=1.3, nose=0.26, tail=0.26, cabin=(0.86, 1.0, 2.6, -0.4),
         wheelRadius=0.8, wheelWidth=0.6, wheelbase=4.9, travel=0.42, clearance=0.6,
         mass=9000, speed=35, force=40000, health=3600, steer=26, friction=1.8,
         paint=(0.38, 0.4, 0.3), accent=(0.15, 0.15, 0.13), extras=("blade", "snorkel"), camera=(5.0, 2.6, 3.2, 1.6)),
    dict(name="MysteryBigCar", folder="BigCar", tier="Tier1",
         length=7.0, width=2.8, bodyHeight=1.05, nose=0.24, tail=0.3, cabin=(0.88, 0.9, 2.2, -0.2),
         wheelRadius=0.7, wheelWidth=0.5, wheelbase=4.4, travel=0.4, clearance=0.55,
         mass=6500, speed=40, force=28000, health=2800, steer=28, friction=1.8,
         paint=(0.09, 0.09, 0.1), accent=(0.2, 0.2, 0.22), extras=(), camera=(4.0, 2.0, 2.5, 1.2)),
]

# The big-versus-small mode loads its opponents from "Player/BigCar/" too: every entry of the
# opponents' catalogue (the mode's enemy family, content/templates/Managers) gets a template
# there that is the very same car as under "Player/Vehicles/" (a template built on it).
BIG_MODE_OPPONENT_FAMILY = "Car"


# =============================================================================================
# [SECTION] Numbers, meshes and materials
# =============================================================================================

def n(x):
    """A float rounded for content files (3 decimals; -0 becomes 0)."""
    v = round(float(x), 3)
    return 0.0 if v == 0 else v


def vec(*xs):
    return [n(x) for x in xs]


def size_text(x, y, z):
    return "x".join(fmt(v) for v in (x, y, z))


def fmt(x):
    """Number as it appears in a library mesh name (shortest, so equal meshes share a name)."""
    v = round(float(x), 3)
    text = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def box(x, y, z, radius=0.0, segments=2):
    if radius <= 0:
        return "Cube(size=%s)" % size_text(x, y, z)
    r = min(radius, 0.49 * min(x, y, z))
    return "RoundedBox(size=%s, radius=%s, segments=%d)" % (size_text(x, y, z), fmt(r), segments)


def cylinder(radius, height, segments=16):
    return "Cylinder(radius=%s, height=%s, segments=%d)" % (fmt(radius), fmt(height), segments)


def wedge(x, y, z):
    return "Wedge(size=%s)" % size_text(x, y, z)


def wheel_mesh(radius, width, rim, segments=24):
    return "Wheel(radius=%s, width=%s, rim=%s, segments=%d)" % (fmt(radius), fmt(width), fmt(rim), segments)


def sphere(radius, segments=12, rings=8):
    return "Sphere(radius=%s, segments=%d, rings=%d)" % (fmt(radius), segments, rings)


def plane(x, z):
    return "Plane(size=%sx%s, subdivisions=1)" % (fmt(x), fmt(z))


def material(name, color, shader="Standard", metallic=0.0, smoothness=0.5, emission=None):
    m = {"name": name, "shader": shader, "color": vec(*color)}
    if metallic:
        m["metallic"] = n(metallic)
    m["smoothness"] = n(smoothness)
    if emission is not None:
        m["emissionColor"] = vec(*emission)
        m["keywords"] = ["_EMISSION"]
    return m


def rgba(rgb, a=1.0):
    return tuple(rgb) + (a,)


# Materials every car shares (defined in place: each car's copy is its own).
GLASS = material("Glass", (0.08, 0.11, 0.14, 1.0), smoothness=0.95, metallic=0.2)
PLASTIC = material("TrimPlastic", (0.07, 0.07, 0.075, 1.0), smoothness=0.3)
CHROME = material("Chrome", (0.86, 0.87, 0.9, 1.0), metallic=1.0, smoothness=0.92)
RUBBER = material("TyreRubber", (0.06, 0.06, 0.065, 1.0), smoothness=0.15)
HEADLIGHT = material("HeadLight", (1.0, 0.98, 0.9, 1.0), smoothness=0.9, emission=(0.9, 0.88, 0.75, 1.0))
TAILLIGHT = material("TailLight", (0.55, 0.03, 0.03, 1.0), smoothness=0.8)
LIGHTBAR = material("LightBar", (1.0, 0.85, 0.3, 1.0), emission=(1.0, 0.8, 0.25, 1.0))
SHADOW = material("BlobShadow", (0.0, 0.0, 0.0, 0.45), shader="Unlit/Transparent", smoothness=0.0)
RIM_MATERIALS = [
    material("RimSteel", (0.55, 0.56, 0.58, 1.0), metallic=0.8, smoothness=0.5),
    material("RimGraphite", (0.16, 0.17, 0.19, 1.0), metallic=0.7, smoothness=0.6),
    material("RimChrome", (0.88, 0.89, 0.92, 1.0), metallic=1.0, smoothness=0.95),
    material("RimGold", (0.85, 0.65, 0.2, 1.0), metallic=1.0, smoothness=0.8),
    material("RimWhite", (0.93, 0.93, 0.93, 1.0), metallic=0.1, smoothness=0.6),
]


def particle_material(name, color):
    return material(name, color, shader="Particles/Alpha Blended", smoothness=0.0)


# =============================================================================================
# [SECTION] Scene-object helpers
# =============================================================================================

class Node:
    """An object with its position in the car's frame; written with local positions."""

    def __init__(self, name, pos=(0.0, 0.0, 0.0), rot=None, components=None, active=True):
        self.name = name
        self.pos = tuple(pos)
        self.rot = rot
        self.components = components or []
        self.children = []
        self.active = active

    def add(self, child):
        self.children.append(child)
        return child

    def to_json(self, parent_pos=(0.0, 0.0, 0.0), layer="BodyPlayer", tag=None):
        o = {"name": self.name}
        if tag:
            o["tag"] = tag
        o["layer"] = layer
        if not self.active:
            o["active"] = False
        local = [p - q for p, q in zip(self.pos, parent_pos)]
        if any(abs(v) > 1e-9 for v in local):
            o["position"] = vec(*local)
        if self.rot:
            o["rotation"] = vec(*self.rot)
        if self.components:
            o["components"] = self.components
        if self.children:
            o["children"] = [c.to_json(self.pos, layer) for c in self.children]
        return o


def drawn(mesh, mat, shadows=True):
    """MeshFilter + MeshRenderer of one library mesh in one material."""
    r = {"type": "MeshRenderer", "materials": [mat]}
    if not shadows:
        r["castShadows"] = False
        r["receiveShadows"] = False
    return [{"type": "MeshFilter", "mesh": mesh}, r]


def part(name, pos, mesh, mat, rot=None, extra=None):
    return Node(name, pos, rot, drawn(mesh, mat) + (extra or []))


# =============================================================================================
# [SECTION] What every car shares
# =============================================================================================

class Layout:
    """The car's dimensions derived from its row of the table."""

    def __init__(self, c):
        self.c = c
        s = c["width"] / 1.95  # size relative to a mid-size car (detail sizes scale with it)
        self.s = s
        self.r = c["wheelRadius"]
        self.ww = c["wheelWidth"]
        self.track = c["width"] - self.ww
        self.wb = c["wheelbase"]
        self.Wb = self.track - 0.2 * self.ww           # body width: the tyres stand out of it
        self.y0 = c["clearance"]
        self.Hb = c["bodyHeight"]
        self.yTop = self.y0 + self.Hb
        self.bd = 0.17 * s                             # bumper depth
        self.Lb = c["length"] - 2 * self.bd            # body length without the bumpers
        self.Ln = self.Lb * c["nose"]
        self.Lt = self.Lb * c["tail"]
        self.zf = self.Lb / 2 - self.Ln                # where the nose begins
        self.zr = -self.Lb / 2 + self.Lt               # where the tail begins
        self.noseH = self.Hb * 0.86
        self.tailH = self.Hb * 0.9
        cw, ch, cl, cz = c["cabin"]
        self.Wc, self.Hc, self.Lc, self.cz = self.Wb * cw, ch, cl, cz
        # Windscreen and rear window depths: raked on cars, near upright on the tall cabs.
        self.ws = min(0.68 * ch, 0.4)
        self.rs = min(0.56 * ch, 0.3)
        self.doorLen = min(self.wb - 2 * self.r - 0.3, max(0.8, self.Lc * 0.8))
        self.doorH = self.Hb * 0.72


def body_hull(L):
    """The lower body as a bevelled box: wide at mid height, drawn in at the top and bottom."""
    w, y0, h, lb = L.Wb / 2, L.y0, L.Hb, L.Lb / 2
    pts = []
    for (dx, y, dz) in ((0.06, y0, 0.12), (0.0, y0 + h * 0.5, 0.0), (0.08, y0 + h, 0.1)):
        for sx in (-1, 1):
            for sz in (-1, 1):
                pts.append(vec(sx * (w - dx), y, sz * (lb - dz)))
    return pts


def cabin_hull(L):
    w, y = L.Wc / 2, L.yTop
    front = L.cz + L.Lc / 2 + L.ws
    back = L.cz - L.Lc / 2 - L.rs
    top = y + L.Hc + 0.07
    pts = []
    for sx in (-1, 1):
        pts += [vec(sx * w, y, front), vec(sx * w, y, back),
                vec(sx * w * 0.96, top, L.cz + L.Lc / 2), vec(sx * w * 0.96, top, L.cz - L.Lc / 2)]
    return pts


def mesh_collider(points):
    return {"type": "MeshCollider", "convex": True, "mesh": {"vertices": points, "indices": []}}


def paint_material(c):
    return material("CarPaint", rgba(c["paint"]), shader=PAINT_SHADER, metallic=0.55, smoothness=0.85)


def accent_material(c):
    return material("CarAccent", rgba(c["accent"]), shader=PAINT_SHADER, metallic=0.3, smoothness=0.6)


# --- tuning slots --------------------------------------------------------------------------

def slot_group(name, pos, slot, alternatives):
    """A cosmetic slot: its children are the alternatives, the first shown by default."""
    g = Node(name, pos, components=[{"type": "TuningPartParent", "tuningPartType": slot}])
    for i, alt in enumerate(alternatives):
        alt.active = i == 0
        g.add(alt)
    return g


def front_bumper_parts(L, at, paint):
    s, W, bd = L.s, L.track, L.bd
    x, y, z = at
    blade = "blade" in L.c["extras"]
    stock = part("StockLip", (x, y - L.Hb * 0.2, z + 0.02), box(W * 0.9, 0.05 * s, 0.12 * s, 0.02), PLASTIC)
    if blade:
        stock = part("PushBlade", (x, y, z + 0.16 * s), box(W * 1.08, L.Hb * 0.75, 0.1 * s, 0.03), paint)
        stock.add(part("BladeEdge", (x, y - L.Hb * 0.38, z + 0.2 * s), box(W * 1.08, 0.06 * s, 0.12 * s), CHROME))
    bar = part("PushBar", (x, y + L.Hb * 0.12, z + 0.16 * s), box(W * 0.8, 0.07 * s, 0.07 * s, 0.03), CHROME)
    for side in (-1, 1):
        bar.add(part("Upright%s" % ("L" if side < 0 else "R"), (x + side * W * 0.28, y + L.Hb * 0.02, z + 0.14 * s),
                     box(0.07 * s, L.Hb * 0.42, 0.07 * s, 0.03), CHROME))
    splitter = part("Splitter", (x, y - L.Hb * 0.2, z + 0.1 * s), box(W * 1.02, 0.04 * s, 0.3 * s, 0.015), PLASTIC)
    splitter.add(part("SplitterFinL", (x - W * 0.46, y - L.Hb * 0.12, z + 0.1 * s), box(0.03, 0.14 * s, 0.28 * s), PLASTIC))
    splitter.add(part("SplitterFinR", (x + W * 0.46, y - L.Hb * 0.12, z + 0.1 * s), box(0.03, 0.14 * s, 0.28 * s), PLASTIC))
    ram = part("Ram", (x, y, z + 0.22 * s), wedge(W * 0.7, L.Hb * 0.45, 0.4 * s), paint, rot=(0, 180, 0))
    return [stock, bar, splitter, ram]


def rear_bumper_parts(L, at, paint):
    s, W = L.s, L.track
    x, y, z = at
    stock = part("StockLip", (x, y - L.Hb * 0.2, z - 0.02), box(W * 0.9, 0.05 * s, 0.12 * s, 0.02), PLASTIC)
    hitch = part("TowHitch", (x, y - L.Hb * 0.1, z - 0.14 * s), box(0.12 * s, 0.1 * s, 0.26 * s, 0.02), PLASTIC)
    hitch.add(part("Ball", (x, y - L.Hb * 0.1 + 0.09 * s, z - 0.26 * s), sphere(0.06 * s), CHROME))
    diffuser = part("Diffuser", (x, y - L.Hb * 0.22, z - 0.12 * s), box(W * 0.85, 0.04 * s, 0.26 * s, 0.015), PLASTIC)
    for i, fx in enumerate((-0.3, -0.1, 0.1, 0.3)):
        diffuser.add(part("Fin%d" % i, (x + fx * W, y - L.Hb * 0.15, z - 0.12 * s), box(0.025, 0.12 * s, 0.26 * s), PLASTIC))
    spikes = part("SpikeBar", (x, y, z - 0.1 * s), box(W * 0.9, 0.08 * s, 0.08 * s, 0.03), CHROME)
    for i, fx in enumerate((-0.36, -0.12, 0.12, 0.36)):
        spikes.add(part("Spike%d" % i, (x + fx * W, y, z - 0.22 * s), cylinder(0.035 * s, 0.22 * s, 8), CHROME, rot=(90, 0, 0)))
    return [stock, hitch, diffuser, spikes]


def hood_parts(L, at, paint):
    s = L.s
    x, y, z = at
    w = L.Wb
    stripe = part("RaceStripe", (x, y + 0.004, z), box(w * 0.18, 0.012, L.Ln * 0.9), accent_material(L.c))
    scoop = part("Scoop", (x, y + 0.07 * s, z - L.Ln * 0.1), wedge(w * 0.35, 0.14 * s, L.Ln * 0.45), paint)
    scoop.add(part("ScoopMouth", (x, y + 0.1 * s, z + L.Ln * 0.12), box(w * 0.3, 0.06 * s, 0.03), PLASTIC))
    vents = part("TwinVents", (x - w * 0.2, y + 0.03 * s, z), box(w * 0.18, 0.05 * s, L.Ln * 0.35, 0.02), PLASTIC)
    vents.add(part("VentRight", (x + w * 0.2, y + 0.03 * s, z), box(w * 0.18, 0.05 * s, L.Ln * 0.35, 0.02), PLASTIC))
    blower = part("Blower", (x, y + 0.1 * s, z - L.Ln * 0.05), box(w * 0.3, 0.18 * s, L.Ln * 0.32, 0.03), CHROME)
    blower.add(part("Intake", (x, y + 0.27 * s, z - L.Ln * 0.05), box(w * 0.22, 0.14 * s, L.Ln * 0.2, 0.03), PLASTIC))
    return [stripe, scoop, vents, blower]


def spoiler_parts(L, at, paint):
    s, w = L.s, L.Wb
    x, y, z = at
    lip = part("DuckTail", (x, y + 0.04 * s, z), wedge(w * 0.92, 0.08 * s, 0.2 * s), paint, rot=(0, 180, 0))
    wing = part("Wing", (x, y + 0.24 * s, z), box(w * 0.86, 0.04 * s, 0.3 * s, 0.015), paint)
    for side in (-1, 1):
        wing.add(part("Post%s" % ("L" if side < 0 else "R"), (x + side * w * 0.3, y + 0.11 * s, z),
                      box(0.04 * s, 0.22 * s, 0.1 * s), PLASTIC))
    gt = part("GTWing", (x, y + 0.42 * s, z - 0.05 * s), box(w * 1.0, 0.05 * s, 0.38 * s, 0.02), paint)
    for side in (-1, 1):
        gt.add(part("Plate%s" % ("L" if side < 0 else "R"), (x + side * w * 0.5, y + 0.4 * s, z - 0.05 * s),
                    box(0.02, 0.2 * s, 0.42 * s), PLASTIC))
        gt.add(part("Strut%s" % ("L" if side < 0 else "R"), (x + side * w * 0.25, y + 0.2 * s, z),
                    box(0.04 * s, 0.4 * s, 0.08 * s), PLASTIC))
    return [lip, wing, gt]


def roof_parts(L, at, paint):
    s, w, lc = L.s, L.Wc, L.Lc
    x, y, z = at
    antenna = part("Antenna", (x + w * 0.3, y + 0.22 * s, z - lc * 0.3), cylinder(0.01, 0.44 * s, 6), PLASTIC)
    scoop = part("RoofScoop", (x, y + 0.06 * s, z + lc * 0.15), wedge(w * 0.3, 0.12 * s, lc * 0.45), paint)
    lightbar = part("LightBar", (x, y + 0.07 * s, z + lc * 0.3), box(w * 0.85, 0.1 * s, 0.14 * s, 0.03), PLASTIC)
    for i, fx in enumerate((-0.3, -0.1, 0.1, 0.3)):
        lightbar.add(part("Lamp%d" % i, (x + fx * w, y + 0.07 * s, z + lc * 0.3 + 0.075 * s),
                          box(w * 0.14, 0.07 * s, 0.02), LIGHTBAR))
    rack = part("RoofRack", (x, y + 0.08 * s, z), box(w * 0.9, 0.03 * s, lc * 0.8, 0.01), PLASTIC)
    for side in (-1, 1):
        rack.add(part("Rail%s" % ("L" if side < 0 else "R"), (x + side * w * 0.44, y + 0.04 * s, z),
                      box(0.04 * s, 0.08 * s, lc * 0.8), PLASTIC))
    return [antenna, scoop, lightbar, rack]


# --- wheels --------------------------------------------------------------------------------

RIM_STYLES = [
    # name, rim share of the radius, spokes (0: a plain disc), material index, hub cap
    ("SteelRim", 0.6, 0, 0, True),
    ("FiveSpoke", 0.68, 5, 1, True),
    ("SixSpokeChrome", 0.7, 6, 2, False),
    ("GoldStar", 0.72, 3, 3, True),
    ("RallyWhite", 0.62, 8, 4, True),
]


def rim_alternative(L, at, style):
    name, share, spokes, mat_index, hub = style
    r, ww = L.r, L.ww
    rim_r = r * share
    rim_mat = RIM_MATERIALS[mat_index]
    alt = part(name, at, wheel_mesh(r, ww, rim_r), RUBBER)
    x, y, z = at
    # The disc sits in the tyre, a little proud of both side walls; its axle is X.
    alt.add(part("Disc", at, cylinder(rim_r * (0.55 if spokes else 0.97), ww * 0.9, 20), rim_mat, rot=(0, 0, 90)))
    if spokes:
        alt.add(part("Barrel", at, cylinder(rim_r * 0.99, ww * 0.74, 20), RIM_MATERIALS[1], rot=(0, 0, 90)))
        for k in range(spokes):
            a = 2 * math.pi * k / spokes
            d = rim_r * 0.5
            alt.add(part("Spoke%d" % k, (x, y + math.cos(a) * d, z + math.sin(a) * d),
                         box(ww * 0.94, rim_r * 0.95, 0.05 * L.s), rim_mat, rot=(math.degrees(a), 0, 0)))
    if hub:
        alt.add(part("HubCap", at, cylinder(r * 0.14, ww * 1.02, 12), CHROME, rot=(0, 0, 90)))
    return alt


WHEELS = [("FL", -1, 1), ("FR", 1, 1), ("RL", -1, -1), ("RR", 1, -1)]


def wheel(L, index):
    tag, sx, sz = WHEELS[index]
    at = (sx * L.track / 2, L.r, sz * L.wb / 2)
    name = "Wheel" + tag
    paths = ["%s/%s" % (name, style[0]) for style in RIM_STYLES]
    w = Node(name, at, components=[
        # Hits on the upper half of the tyre count as hits on the car (never touches the ground).
        {"type": "BoxCollider", "center": vec(0, L.r * 0.5, 0), "size": vec(L.ww, L.r * 0.9, L.r * 1.6)},
        {"type": "DetachableTire", "colliderForImpactEvents": name, "wheelIndex": index,
         "initialWheelRadius": n(L.r), "tirePosition": tag},
        {"type": "WheelConfigurator", "wheelsList": paths},
    ])
    for i, style in enumerate(RIM_STYLES):
        alt = rim_alternative(L, at, style)
        alt.active = i == 0
        w.add(alt)
    return w


def wheel_settings(L):
    c = L.c
    travel = c["travel"]
    rest = 0.45 * travel  # spring compression at rest, m
    stiffness = c["mass"] * GRAVITY / (4 * rest)
    damping = 0.55 * 2 * math.sqrt(stiffness * c["mass"] / 4)
    out = []
    for tag, sx, sz in WHEELS:
        out.append({
            "position": vec(sx * L.track / 2, L.r + travel - rest, sz * L.wb / 2),
            "radius": n(L.r),
            "suspensionTravel": n(travel),
            "suspensionStiffness": round(stiffness),
            "suspensionDamping": round(damping),
            "steered": sz > 0,
            "driven": True,
        })
    return out


# --- effects -------------------------------------------------------------------------------

def effect(name, pos, rot, main, emission, shape, mat, color_life=None, size_life=None, mode="Billboard",
           length_scale=None):
    ps = {"type": "ParticleSystem", "main": main, "emission": emission, "shape": shape}
    if color_life:
        ps["colorOverLifetime"] = {"enabled": True, "start": color_life[0], "end": color_life[1]}
    if size_life:
        ps["sizeOverLifetime"] = {"enabled": True, "start": size_life[0], "end": size_life[1]}
    r = {"renderMode": mode, "material": mat}
    if length_scale:
        r["lengthScale"] = length_scale
    ps["renderer"] = r
    return Node(name, pos, rot, [ps])


def effects(L):
    s = L.s
    e = Node("Effects")
    engine = (0, L.y0 + L.noseH + 0.1, L.zf + L.Ln * 0.45)
    up = (-90, 0, 0)  # the emitters blow along their +Z
    e.add(effect("EngineSmoke", engine, up,
                 {"duration": 1, "startLifetime": [1.2, 2.0], "startSpeed": [0.8, 1.6], "startSize": [0.5 * s, 0.9 * s],
                  "startColor": [0.22, 0.22, 0.22, 0.65], "gravityModifier": -0.04, "simulationSpace": "World",
                  "playOnAwake": False, "maxParticles": 60},
                 {"rateOverTime": 16}, {"shapeType": "Cone", "angle": 14, "radius": 0.25 * s},
                 particle_material("Smoke", (0.25, 0.25, 0.25, 0.6)),
                 color_life=([1, 1, 1, 1], [1, 1, 1, 0]), size_life=(0.6, 2.2)))
    e.add(effect("EngineFire", engine, up,
                 {"duration": 1, "startLifetime": [0.35, 0.6], "startSpeed": [1.5, 2.5], "startSize": [0.35 * s, 0.6 * s],
                  "startColor": [1.0, 0.55, 0.12, 0.9], "randomColor": True, "startColorMax": [1.0, 0.85, 0.3, 0.9],
                  "simulationSpace": "World", "playOnAwake": False, "maxParticles": 60},
                 {"rateOverTime": 40}, {"shapeType": "Cone", "angle": 10, "radius": 0.3 * s},
                 particle_material("Fire", (1.0, 0.6, 0.2, 0.9)),
                 color_life=([1, 1, 1, 1], [1, 0.3, 0.1, 0]), size_life=(1.0, 0.3)))
    e.add(effect("CabinFire", (0, L.yTop + 0.1, L.cz), up,
                 {"duration": 1, "startLifetime": [0.3, 0.5], "startSpeed": [1.0, 2.0], "startSize": [0.3 * s, 0.5 * s],
                  "startColor": [1.0, 0.5, 0.1, 0.85], "simulationSpace": "World", "playOnAwake": False,
                  "maxParticles": 40},
                 {"rateOverTime": 25}, {"shapeType": "Cone", "angle": 20, "radius": 0.4 * s},
                 particle_material("Fire", (1.0, 0.6, 0.2, 0.9)),
                 color_life=([1, 1, 1, 1], [1, 0.3, 0.1, 0]), size_life=(1.0, 0.2)))
    for side, tag in ((-1, "L"), (1, "R")):
        e.add(effect("BoostFlame" + tag, (side * L.Wb * 0.3, L.y0 + 0.04, -L.Lb / 2 - L.bd - 0.05), (0, 180, 0),
                     {"duration": 1, "startLifetime": [0.1, 0.18], "startSpeed": [5, 8], "startSize": [0.18 * s, 0.28 * s],
                      "startColor": [0.45, 0.7, 1.0, 1.0], "randomColor": True, "startColorMax": [1.0, 0.6, 0.2, 1.0],
                      "simulationSpace": "World", "playOnAwake": False, "maxParticles": 50},
                     {"rateOverTime": 90}, {"shapeType": "Cone", "angle": 6, "radius": 0.04 * s},
                     particle_material("BoostFlame", (0.6, 0.8, 1.0, 1.0)),
                     color_life=([1, 1, 1, 1], [1, 0.4, 0.1, 0]), size_life=(1.0, 0.4),
                     mode="StretchedBillboard", length_scale=3))
    e.add(effect("Sparks", (0, L.yTop, 0), None,
                 {"duration": 0.2, "looping": False, "startLifetime": [0.2, 0.5], "startSpeed": [4, 9],
                  "startSize": [0.04, 0.08], "startColor": [1.0, 0.85, 0.4, 1.0], "gravityModifier": 1,
                  "simulationSpace": "World", "playOnAwake": False, "maxParticles": 40},
                 {"rateOverTime": 0, "bursts": [{"time": 0, "minCount": 16, "maxCount": 28}]},
                 {"shapeType": "Cone", "angle": 55, "radius": 0.05},
                 particle_material("Spark", (1.0, 0.8, 0.35, 1.0)),
                 color_life=([1, 1, 1, 1], [1, 0.5, 0.1, 0]), mode="StretchedBillboard", length_scale=4))
    e.add(Node("BoostAudio", (0, L.y0 + 0.2, -L.Lb / 2), None, [
        {"type": "AudioSource", "clip": "Boost", "volume": 0.8, "loop": True, "playOnAwake": False,
         "spatialBlend": 0.7, "minDistance": 3, "maxDistance": 80}]))
    return e


# --- the car -------------------------------------------------------------------------------

def build_car(c):
    L = Layout(c)
    s = L.s
    paint = paint_material(c)
    accent = accent_material(c)
    root = Node(c["name"])
    painted = []  # renderers the body paint reaches

    # Body: the middle of the lower body, with the nose, tail, cabin and lights on it.
    mid_len = L.zf - L.zr
    body = root.add(part("Body", (0, L.y0 + L.Hb / 2, (L.zf + L.zr) / 2),
                         box(L.Wb, L.Hb, mid_len, 0.1 * s, 3), paint))
    painted.append("Body")
    body.add(part("Nose", (0, L.y0 + L.noseH / 2, L.zf + L.Ln / 2), box(L.Wb, L.noseH, L.Ln, 0.12 * s, 3), paint))
    body.add(part("Tail", (0, L.y0 + L.tailH / 2, L.zr - L.Lt / 2), box(L.Wb, L.tailH, L.Lt, 0.1 * s, 3), paint))
    painted += ["Body/Nose", "Body/Tail"]
    body.add(part("Underbody", (0, L.y0 + 0.03, 0), box(L.Wb * 0.96, 0.06, L.Lb * 0.96), PLASTIC))
    if "cargo" in c["extras"]:
        cargo_h = L.Hc * 1.5
        body.add(part("CargoBox", (0, L.y0 + L.tailH + cargo_h / 2, L.zr - L.Lt / 2 + 0.1),
                      box(L.Wb * 1.02, cargo_h, L.Lt * 0.96, 0.06 * s, 2), accent))
    cabin = body.add(part("Cabin", (0, L.yTop + L.Hc / 2, L.cz), box(L.Wc, L.Hc, L.Lc, 0.06 * s, 2), GLASS))
    cabin.add(part("Windscreen", (0, L.yTop + L.Hc / 2, L.cz + L.Lc / 2 + L.ws / 2),
                   wedge(L.Wc, L.Hc, L.ws), GLASS, rot=(0, 180, 0)))
    cabin.add(part("RearWindow", (0, L.yTop + L.Hc / 2, L.cz - L.Lc / 2 - L.rs / 2), wedge(L.Wc, L.Hc, L.rs), GLASS))
    for side, tag in ((-1, "L"), (1, "R")):
        cabin.add(part("Pillar" + tag, (side * L.Wc * 0.49, L.yTop + L.Hc / 2, L.cz + L.Lc / 2),
                       box(0.06 * s, L.Hc, 0.06 * s), paint))
    painted += ["Body/Cabin/PillarL", "Body/Cabin/PillarR"]
    roof_y = L.yTop + L.Hc + 0.035
    roof = cabin.add(part("Roof", (0, roof_y, L.cz), box(L.Wc * 1.03, 0.07, L.Lc + 0.12, 0.03, 2), paint))
    painted.append("Body/Cabin/Roof")
    roof.add(slot_group("RoofParts", (0, roof_y + 0.035, L.cz), "roofPart",
                        roof_parts(L, (0, roof_y + 0.035, L.cz), paint)))
    if "cage" in c["extras"]:
        for i, z in enumerate((L.cz + L.Lc / 2, L.cz - L.Lc / 2)):
            bar = cabin.add(part("RollBar%d" % i, (0, roof_y + 0.12, z), box(L.Wc * 1.06, 0.08, 0.08, 0.03), CHROME))
            for side in (-1, 1):
                bar.add(part("Leg%s" % ("L" if side < 0 else "R"), (side * L.Wc * 0.53, L.yTop + (L.Hc + 0.2) / 2, z),
                             box(0.08, L.Hc + 0.2, 0.08, 0.03), CHROME))
    if "snorkel" in c["extras"]:
        body.add(part("Snorkel", (L.Wb * 0.5 + 0.06 * s, L.yTop + L.Hc * 0.5, L.cz + L.Lc / 2 + L.ws * 0.5),
                      cylinder(0.06 * s, L.Hc + L.Hb * 0.4, 10), PLASTIC))
    front = L.Lb / 2
    body.add(part("Grille", (0, L.y0 + L.noseH * 0.62, front + 0.008), box(L.Wb * 0.46, L.noseH * 0.3, 0.02), PLASTIC))
    for side, tag in ((-1, "L"), (1, "R")):
        body.add(part("HeadLight" + tag, (side * L.Wb * 0.36, L.y0 + L.noseH * 0.66, front + 0.012),
                      box(L.Wb * 0.18, L.noseH * 0.16, 0.03, 0.01), HEADLIGHT))
        body.add(part("TailLight" + tag, (side * L.Wb * 0.37, L.y0 + L.tailH * 0.7, -front - 0.012),
                      box(L.Wb * 0.18, L.tailH * 0.16, 0.03, 0.01), TAILLIGHT))
        body.add(part("Exhaust" + tag, (side * L.Wb * 0.3, L.y0 + 0.04, -front - L.bd * 0.6),
                      cylinder(0.045 * s, L.bd * 1.4, 10), CHROME, rot=(90, 0, 0)))

    # Hinged panels: both doors, the hood, the trunk and both bumpers.
    hood_y = L.y0 + L.noseH + 0.03
    hood_z = L.zf + L.Ln / 2
    hood_len = L.Ln - 0.06
    hood = root.add(part("Hood", (0, hood_y, hood_z), box(L.Wb - 0.08, 0.05, hood_len, 0.02), paint, extra=[
        {"type": "DetachablePart", "drag": 0.1},
        {"type": "HingeJointPart", "bodyPart": "Hood", "useCustomAnchor": True, "customAnchor": "Hood/HingeAnchor"}]))
    hood.add(Node("HingeAnchor", (0, hood_y, hood_z - hood_len / 2)))
    hood.add(slot_group("HoodParts", (0, hood_y + 0.025, hood_z), "hoodPart",
                        hood_parts(L, (0, hood_y + 0.025, hood_z), paint)))

    trunk_y = L.y0 + L.tailH + 0.03
    trunk_z = L.zr - L.Lt / 2
    trunk_len = L.Lt - 0.06
    trunk = root.add(part("Trunk", (0, trunk_y, trunk_z), box(L.Wb - 0.08, 0.05, trunk_len, 0.02), paint, extra=[
        {"type": "DetachablePart", "drag": 0.1},
        {"type": "HingeJointPart", "bodyPart": "Trunk", "useCustomAnchor": True, "customAnchor": "Trunk/HingeAnchor"}]))
    trunk.add(Node("HingeAnchor", (0, trunk_y, trunk_z + trunk_len / 2)))
    spoiler_at = (0, trunk_y + 0.025, trunk_z - trunk_len / 2 + 0.15 * s)
    trunk.add(slot_group("SpoilerParts", spoiler_at, "spoilerPart", spoiler_parts(L, spoiler_at, paint)))

    door_y = L.y0 + L.Hb * 0.5
    for side, tag, kind in ((-1, "Left", "LeftDoor"), (1, "Right", "RightDoor")):
        x = side * (L.Wb / 2 + 0.03)
        door = root.add(part("Door" + tag, (x, door_y, L.cz), box(0.05, L.doorH, L.doorLen, 0.02), paint, extra=[
            {"type": "DetachablePart", "drag": 0.1},
            {"type": "HingeJointPart", "bodyPart": kind, "useCustomAnchor": True,
             "customAnchor": "Door%s/HingeAnchor" % tag}]))
        door.add(Node("HingeAnchor", (x, door_y + L.doorH / 2, L.cz)))
        door.add(part("Handle", (x + side * 0.035, door_y + L.doorH * 0.2, L.cz - L.doorLen * 0.3),
                      box(0.02, 0.03, 0.14 * s), CHROME))
        painted.append("Door" + tag)

    bumper_y = L.y0 + L.Hb * 0.3
    bumper_h = L.Hb * 0.38
    for tag, sz, kind, parts_fn, slot in (("Front", 1, "FrontBumper", front_bumper_parts, "bumperFrontPart"),
                                         ("Rear", -1, "RearBumper", rear_bumper_parts, "bumperRearPart")):
        z = sz * (L.Lb / 2 + L.bd / 2)
        bumper = root.add(part("Bumper" + tag, (0, bumper_y, z), box(L.track * 0.97, bumper_h, L.bd, 0.04 * s), PLASTIC,
                               extra=[{"type": "DetachablePart", "drag": 0.1},
                                      {"type": "HingeJointPart", "bodyPart": kind}]))
        face = (0, bumper_y, z + sz * L.bd / 2)
        bumper.add(slot_group(tag + "BumperParts", face, slot, parts_fn(L, face, paint)))
    painted += ["Hood", "Trunk"]

    # Loose panels: fender flares over the wheels and the mirrors.
    # A flare reaches from the body side (or just under the tyre's top) to above the tyre.
    fender_top = 2 * L.r + 0.08 * s
    fender_bottom = min(L.yTop - 0.1 * s, 2 * L.r - 0.02 * s)
    for tag, sx, sz in WHEELS:
        name = "Fender" + tag
        root.add(part(name, (sx * L.track / 2, (fender_top + fender_bottom) / 2, sz * L.wb / 2),
                      box(L.ww * 1.25, fender_top - fender_bottom, 2 * L.r * 1.2, 0.04 * s), paint,
                      extra=[{"type": "DetachablePart", "drag": 0.3}]))
        painted.append(name)
    for side, tag in ((-1, "Left"), (1, "Right")):
        name = "Mirror" + tag
        root.add(part(name, (side * (L.Wb / 2 + 0.14 * s), L.yTop + 0.06, L.cz + L.doorLen / 2 - 0.1),
                      box(0.16 * s, 0.1 * s, 0.08 * s, 0.02), paint, extra=[{"type": "DetachablePart", "drag": 0.4}]))
        painted.append(name)

    for i in range(4):
        root.add(wheel(L, i))

    # Body colliders (the damage model's main colliders; dented with the meshes).
    root.add(Node("BodyCollider", components=[mesh_collider(body_hull(L))]))
    root.add(Node("CabinCollider", components=[mesh_collider(cabin_hull(L))]))

    root.add(Node("CamTarget", (0, L.yTop + 0.3, 0)))
    root.add(Node("BlobShadow", (0, 0.03, 0), components=drawn(plane(c["width"] * 1.05, c["length"] * 1.05), SHADOW,
                                                                shadows=False)))
    root.add(effects(L))
    if WITH_CANVAS_AI:
        root.add(canvas_ai(L))

    body.components.append({"type": "VehicleBodyPart", "meshRenderers": painted})
    root.components = root_components(c, L)
    return root


def canvas_ai(L):
    """The health bar above an opponent: the bar and its fill, which the car set-up and the damage
    model write. It carries no Canvas of its own: widgets are drawn on screen canvases only, and
    a screen canvas per car would draw every opponent's bar at the same screen spot."""
    bar = Node("CanvasAI", (0, L.yTop + L.Hc + 0.9 * L.s, 0), components=[
        {"type": "RectTransform", "sizeDelta": [120, 14]},
        {"type": "CanvasAI", "aiSlider": "CanvasAI/Slider", "sliderFill": "CanvasAI/Slider/Fill"}])
    slider = bar.add(Node("Slider", bar.pos, components=[
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Slider", "fillRect": "CanvasAI/Slider/Fill", "minValue": 0, "maxValue": 1, "value": 1}]))
    slider.add(Node("Fill", bar.pos, components=[
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Image", "color": [0.2, 0.85, 0.25, 1], "imageType": "Filled", "fillMethod": "Horizontal"}]))
    return bar


def root_components(c, L):
    mass = c["mass"]
    deform_filters = ["Body", "Body/Nose", "Body/Tail", "Body/Cabin", "Body/Cabin/Windscreen", "Body/Cabin/RearWindow",
                      "Body/Cabin/Roof", "Body/Grille", "Body/HeadLightL", "Body/HeadLightR", "Body/TailLightL",
                      "Body/TailLightR"]
    if "cargo" in c["extras"]:
        deform_filters.append("Body/CargoBox")
    cam = c["camera"]
    return [
        {"type": "Rigidbody", "mass": mass, "drag": 0.05, "angularDrag": 0.6, "interpolation": "Interpolate",
         "collisionDetectionMode": "Continuous"},
        {"type": "VehiclePhysics",
         "maxSpeedForward": c["speed"], "maxSpeedReverse": round(c["speed"] * 0.4),
         "maxDriveForce": c["force"], "maxBrakeForce": round(mass * 11), "maxHandbrakeForce": round(mass * 8),
         "tireFriction": c["friction"], "maxSteerAngle": c["steer"], "steerSpeed": 180,
         "aerodynamicDownforce": 0.1, "antiRoll": 0.45, "rollingResistance": 1.5, "rollInfluence": 0.25,
         "driveBalance": 0.45, "impactInterval": 0.2, "impactThreshold": 1.0,
         "wheels": wheel_settings(L)},
        {"type": "VehicleDrivingInput", "steerAxis": "Horizontal", "throttleAxis": "Vertical",
         "handbrakeAxis": "Handbrake"},
        {"type": "VehicleDamage", "minimumImpactVelocity": 2.5, "multiplier": 1.0, "damageRadius": n(0.6 * L.s),
         "nodeDamageRadius": n(0.5 * L.s), "maximumDisplacement": n(0.22 * L.s), "maximumNodeRotation": 10,
         "repairSpeed": 0.4, "repairRotationSpeed": 20,
         "meshFilters": deform_filters, "meshColliders": ["BodyCollider", "CabinCollider"],
         "nodes": ["Body/Cabin/Roof/RoofParts", "Body/ExhaustL", "Body/ExhaustR"]},
        {"type": "TyreEffects", "markWidth": n(L.ww * 0.9), "minSlip": 2.0, "maxSlip": 6.0},
        {"type": "VehicleAudio", "minEnginePitch": 0.75 if L.s < 1.2 else 0.55,
         "maxEnginePitch": 2.0 if L.s < 1.2 else 1.4},
        {"type": "PlayerCarManager", "tier": c["tier"]},
        {"type": "DamageManager", "maxDamage": c["health"], "mainVehicleColliders": ["BodyCollider", "CabinCollider"]},
        {"type": "VehicleNitro", "value": 10, "nitroAmount": 1, "nitroFillRate": 0.088, "nitroUseRate": 0.62},
        {"type": "BrakeLights", "lightObjects": ["Body/TailLightL", "Body/TailLightR"],
         "defaultLightMaterial": TAILLIGHT},
        {"type": "ParticleManager", "sparksPS": "Effects/Sparks", "smokeParticles": ["Effects/EngineSmoke"],
         "fireParticles": ["Effects/EngineFire", "Effects/CabinFire"],
         "boostParticles": ["Effects/BoostFlameL", "Effects/BoostFlameR"], "boostAudioSource": "Effects/BoostAudio"},
        {"type": "CustomizationManager"},
        {"type": "VehicleCameraSettings", "distanceOffset": cam[0], "heightOffset": cam[1],
         "showRoomDistanceOffset": cam[2], "showRoomHeightOffset": cam[3]},
    ]


# =============================================================================================
# [SECTION] Writing
# =============================================================================================

def catalogue_names(family):
    """prefabName of every entry of the car catalogue of `family` (content/templates/Managers)."""
    path = os.path.join(ROOT, "content", "templates", "Managers", "PlayerListManager.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    names = []

    def walk(o):
        for comp in o.get("components", []):
            if comp.get("type") == "PlayerList_Cars" and comp.get("listType") == family:
                names.extend(e["prefabName"] for e in comp.get("cars", []))
        for child in o.get("children", []):
            walk(child)

    walk(data["object"])
    return names


def template_json(c):
    root = build_car(c)
    return {"object": root.to_json(layer="BodyPlayer", tag="BodyPlayer")}


def outputs():
    files = {}
    own = {}
    for c in CARS:
        path = "%s/%s" % (c["folder"], c["name"])
        files[path] = template_json(c)
        own[c["name"]] = c["folder"]
    for name in catalogue_names(BIG_MODE_OPPONENT_FAMILY):
        if own.get(name) == "BigCar":
            continue
        if own.get(name) != "Vehicles":
            sys.exit("generate_vehicle_templates: no car template for the big-versus-small opponent '%s'" % name)
        files["BigCar/%s" % name] = {"object": {"template": "Player/Vehicles/%s" % name, "name": name}}
    return files


def render(data, depth=0):
    """Indented JSON; a value that fits on one line of about 150 characters stays on one."""
    flat = json.dumps(data, ensure_ascii=False, separators=(", ", ": "))
    pad = "  " * depth
    if len(flat) + len(pad) <= 150 or not isinstance(data, (dict, list)) or not data:
        return flat + ("\n" if depth == 0 else "")
    inner = "  " * (depth + 1)
    if isinstance(data, dict):
        items = ["%s%s: %s" % (inner, json.dumps(k), render(v, depth + 1)) for k, v in data.items()]
        text = "{\n" + ",\n".join(items) + "\n" + pad + "}"
    else:
        items = [inner + render(v, depth + 1) for v in data]
        text = "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return text + ("\n" if depth == 0 else "")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="report out-of-date files instead of writing them")
    args = ap.parse_args()
    stale = []
    for rel, data in sorted(outputs().items()):
        path = os.path.join(OUT_DIR, rel + ".json")
        text = render(data)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        if args.check:
            stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print("wrote", os.path.relpath(path, ROOT))
    if stale:
        print("out of date:", ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
