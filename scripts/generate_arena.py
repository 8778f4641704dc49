#!/usr/bin/env python3
"""Writes content/scenes/Arena_1.json: the first arena (a walled yard about 120 m across).

    python3 scripts/generate_arena.py [OUT]     write the scene (default content/scenes/Arena_1.json)
    python3 scripts/generate_arena.py --check   exit 1 when the committed scene differs
"""

import json
import math
import sys

import os

DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "scenes", "Arena_1.json")
CHECK = len(sys.argv) > 1 and sys.argv[1] == "--check"
OUT = sys.argv[1] if len(sys.argv) > 1 and not CHECK else DEFAULT_OUT

HALF = 60.0          # inner half size of the yard, m
WALL_T = 2.0
WALL_H = 3.0


def r3(v):
    return [round(float(x), 3) for x in v]


def mat(name, rgb, smooth=0.2, metallic=0.0):
    return {"name": name, "color": [rgb[0], rgb[1], rgb[2], 1.0], "metallic": metallic, "smoothness": smooth}


ASPHALT = mat("Arena1_Asphalt", (0.24, 0.24, 0.26), 0.15)
WALL = mat("Arena1_Wall", (0.55, 0.53, 0.5), 0.1)
RAMP = mat("Arena1_Ramp", (0.62, 0.42, 0.12), 0.35, 0.4)
CONCRETE = mat("Arena1_Concrete", (0.68, 0.68, 0.64), 0.1)
CONTAINER = mat("Arena1_Container", (0.12, 0.35, 0.55), 0.3, 0.5)
TYRES = mat("Arena1_TyreStack", (0.06, 0.06, 0.06), 0.05)


def static_box(name, pos, size, material, rot=(0, 0, 0), tag=None):
    o = {"name": name, "layer": "Map", "position": r3(pos)}
    if any(rot):
        o["rotation"] = r3(rot)
    if tag:
        o["tag"] = tag
    sx, sy, sz = size
    o["components"] = [
        {"type": "BoxCollider", "size": r3(size)},
        {"type": "MeshFilter", "mesh": f"Cube(size={sx:g}x{sy:g}x{sz:g})"},
        {"type": "MeshRenderer", "materials": [material]},
    ]
    return o


def static_cylinder(name, pos, radius, height, material):
    # Drawn round; collides as the box around it (the navmesh and the cars see a block).
    return {
        "name": name, "layer": "Map", "position": r3(pos),
        "components": [
            {"type": "BoxCollider", "size": r3((radius * 2, height, radius * 2))},
            {"type": "MeshFilter", "mesh": f"Cylinder(radius={radius:g}, height={height:g}, segments=20)"},
            {"type": "MeshRenderer", "materials": [material]},
        ],
    }


def yaw_to_centre(x, z):
    return math.degrees(math.atan2(-x, -z))


def point(name, x, y, z, yaw=None, tag=None):
    o = {"name": name, "position": r3((x, y, z))}
    if yaw is not None:
        o["rotation"] = r3((0, yaw, 0))
    if tag:
        o["tag"] = tag
    return o


# =============================================================================================
# [SECTION] The yard: floor, walls, ramps, obstacles
# =============================================================================================

def ramp(name, x, z, yaw, length=12.0, width=8.0, thick=0.6, pitch=12.0):
    # A slab whose low end meets the floor and whose high end stands about 2.5 m up.
    th = math.radians(pitch)
    yc = (length / 2) * math.sin(th) - (thick / 2) * math.cos(th)
    return static_box(name, (x, yc, z), (width, thick, length), RAMP, rot=(-pitch, yaw, 0))


obstacles = []
# Four ramps on the cross, each rising towards the middle of the yard.
for i, (x, z) in enumerate([(0, -32), (32, 0), (0, 32), (-32, 0)]):
    obstacles.append(ramp(f"Ramp_{i + 1}", x, z, yaw_to_centre(x, z) + 180.0))
# Concrete blocks on the diagonals, two per corner, angled so cars glance off them.
blocks = [((22, 22), 35), ((-22, 22), -35), ((22, -22), -35), ((-22, -22), 35)]
for deg in (36, 144, 216, 324):  # between the opponents' spawn points
    a = math.radians(deg)
    blocks.append(((38 * math.sin(a), 38 * math.cos(a)), deg + 90))
for i, ((x, z), yaw) in enumerate(blocks):
    obstacles.append(static_box(f"Block_{i + 1}", (x, 0.6, z), (4.0, 1.2, 2.0), CONCRETE, rot=(0, yaw, 0)))
# Stacks of tyres and two containers break up the long runs along the walls.
# The middle stays open: that is where the cars meet.
for i, deg in enumerate((72, 108, 252, 288)):
    a = math.radians(deg)
    obstacles.append(static_cylinder(f"TyreStack_{i + 1}", (46 * math.sin(a), 0.6, 46 * math.cos(a)), 1.0, 1.2, TYRES))
obstacles.append(static_box("Container_1", (-50, 1.3, 30), (2.6, 2.6, 12.0), CONTAINER))
obstacles.append(static_box("Container_2", (50, 1.3, -30), (2.6, 2.6, 12.0), CONTAINER))

walls = [
    static_box("WallNorth", (0, WALL_H / 2, HALF + WALL_T / 2), (2 * HALF + 2 * WALL_T, WALL_H, WALL_T), WALL),
    static_box("WallSouth", (0, WALL_H / 2, -HALF - WALL_T / 2), (2 * HALF + 2 * WALL_T, WALL_H, WALL_T), WALL),
    static_box("WallEast", (HALF + WALL_T / 2, WALL_H / 2, 0), (WALL_T, WALL_H, 2 * HALF), WALL),
    static_box("WallWest", (-HALF - WALL_T / 2, WALL_H / 2, 0), (WALL_T, WALL_H, 2 * HALF), WALL),
]

floor = static_box("Floor", (0, -0.5, 0), (2 * HALF + 2 * WALL_T, 1.0, 2 * HALF + 2 * WALL_T), ASPHALT, tag="MapFloor")

arena = {
    "name": "Arena",
    "layer": "Map",
    "children": [floor] + walls + obstacles,
}

# =============================================================================================
# [SECTION] Spawn points, pickup spots, waypoints, re-target triggers
# =============================================================================================

player_spawns = [point(f"PlayerSpawn_{i + 1}", x, 0.05, z, yaw) for i, (x, z, yaw) in
                 enumerate([(-8, -16, 0), (8, -16, 0), (-8, 16, 180), (8, 16, 180)])]
ai_spawns = []
for i in range(10):
    a = math.radians(18 + 36 * i)
    x, z = 50 * math.sin(a), 50 * math.cos(a)
    ai_spawns.append(point(f"AiSpawn_{i + 1:02d}", x, 0.05, z, yaw_to_centre(x, z)))

pickup_spots = []
for i in range(12):
    rad = 14 if i % 2 == 0 else 40
    a = math.radians(15 + 30 * i)
    pickup_spots.append(point(f"PickupSpot_{i + 1:02d}", rad * math.sin(a), 0.8, rad * math.cos(a), tag="PickupSpot"))

retarget = [{"name": f"CornerRetarget_{i + 1}", "template": "Arena/RetargetTrigger", "position": r3((x, 0, z))}
            for i, (x, z) in enumerate([(55, 55), (-55, 55), (55, -55), (-55, -55)])]

# =============================================================================================
# [SECTION] The scene
# =============================================================================================

persistent_lists = {"name": "PlayerListManager", "template": "Managers/PlayerListManager"}
fixture = {
    "name": "TestGameConfig",
    "components": [{"type": "TestGameConfig"}],
    # Opened without the main menu the arena needs the run's managers; reached from the menu
    # the fixture switches itself off before any of these wake.
    "children": [
        persistent_lists,
        {"name": "ProfileManager", "template": "Managers/ProfileManager"},
        {"name": "ModeManager", "template": "Managers/ModeManager"},
    ],
}

game_manager = {
    "name": "GameManager",
    "template": "Match/GameManager",
    "components": [{
        "type": "GameManager",
        "gameModes": [{"type": "Derby", "gameplayManager": "Modes/DerbyManager"}],
        "allModeManagers": ["Modes/DerbyManager"],
        "vehicleCameraController": "VehicleCamera",
        "vehicleCamera": "VehicleCamera",
        "startCamera": "StartCamera",
    }],
}

modes = {
    "name": "Modes",
    "children": [{
        "name": "DerbyManager",
        "active": False,
        "components": [{
            "type": "DerbyManager",
            "thisGameMode": "Derby",
            "maxGameTime": 180.0,
            "spawnRateTimeAttempt": 4,
            "maxHealthPickups": 2,
            "maxBoostPickups": 2,
            "maxCoinsPickups": 3,
            "maxAmmoPickups": 0,
            "playerSpawnPosParent": "SpawnPoints/Player",
            "aiSpawnPosParent": "SpawnPoints/Ai",
        }],
    }],
}

# Effects the match copies (a car blowing up, the loss cut-scene's blasts). They wait under an
# inactive holder; copies come out switched on and remove themselves when they have played.

def burst(name, count, size, speed, life, colour, smoke):
    fire = {"type": "ParticleSystem",
            "main": {"duration": 1.0, "looping": False, "startLifetime": life, "startSpeed": speed,
                     "startSize": size, "startColor": colour, "randomColor": True,
                     "startColorMax": [1.0, 0.85, 0.2, 1.0], "gravityModifier": -0.05, "drag": 1.5,
                     "simulationSpace": "World", "playOnAwake": True, "maxParticles": count + smoke,
                     "stopAction": "Destroy"},
            "emission": {"rateOverTime": 0.0, "bursts": [{"time": 0.0, "minCount": count, "maxCount": count},
                                                         {"time": 0.15, "minCount": smoke, "maxCount": smoke}]},
            "shape": {"shapeType": "Sphere", "radius": 0.8},
            "colorOverLifetime": {"enabled": True, "start": [1, 1, 1, 1], "end": [0.2, 0.2, 0.2, 0]},
            "sizeOverLifetime": {"enabled": True, "start": 0.6, "end": 2.0},
            "renderer": {"renderMode": "Billboard",
                         "material": {"name": "ExplosionFire", "shader": "Particles/Additive",
                                      "color": [1.0, 0.55, 0.15, 1.0], "smoothness": 0.0}}}
    return {"name": name, "components": [fire]}


effects = {"name": "EffectTemplates", "active": False, "children": [
    burst("Explosion", 24, [0.6, 1.2], [3.0, 7.0], [0.4, 0.8], [1.0, 0.45, 0.1, 1.0], 6),
    burst("CarExplosion", 60, [1.0, 2.2], [5.0, 12.0], [0.6, 1.4], [1.0, 0.35, 0.05, 1.0], 20),
]}

scene = {"objects": [
    fixture,
    game_manager,
    {"name": "TimeManager", "components": [{"type": "TimeManager"}]},
    {"name": "GlobalReferences",
     "components": [
         {"type": "AudioSource", "spatialBlend": 0.0, "playOnAwake": False},
         {"type": "GlobalReferences", "greenBarSprite": "BarGreen", "yellowBarSprite": "BarYellow",
          "redBarSprite": "BarRed", "meteorSprite": "BlipMeteor", "meteorTargetSprite": "BlipMeteorTarget",
          # Clips the window's audio makes when no recording is in content/sounds/.
          "carExplosionAC": "Explosion", "countdown1AC": "CountdownBeep", "countdownDoneAC": "CountdownGo",
          "kachingAC": "CashRegister",
          "explosionPrefab": "EffectTemplates/Explosion", "explosionCarPrefab": "EffectTemplates/CarExplosion",
          "carPhyMat": [0.35, 0.35, 0.05], "globalAudioSource2d": "GlobalReferences",
          "orangeColor": [1.0, 0.55, 0.0, 1.0]},
     ]},
    modes,
    effects,
    {"name": "StartCamera", "position": [0.0, 30.0, -72.0], "rotation": [22.0, 0.0, 0.0],
     "components": [{"type": "Camera", "fieldOfView": 55.0, "farClipPlane": 600.0}]},
    {"name": "VehicleCamera", "position": [0.0, 4.0, -26.0],
     "components": [{"type": "Camera", "fieldOfView": 60.0, "farClipPlane": 600.0},
                    {"type": "AudioListener"},
                    {"type": "VehicleCameraRig", "mode": "SmoothFollow", "distance": 6.5, "height": 2.4,
                     "viewHeightRatio": 0.45}]},
    {"name": "Sun", "rotation": [50.0, -35.0, 0.0],
     "components": [{"type": "Light", "lightType": "Directional", "color": [1.0, 0.96, 0.88, 1.0], "intensity": 1.1}]},
    arena,
    # Built from the scene's static colliders when it has loaded (cached in the data dir).
    {"template": "Arena/NavMesh"},
    {"name": "SpawnPoints", "children": [
        {"name": "Player", "children": player_spawns},
        {"name": "Ai", "children": ai_spawns},
    ]},
    {"name": "PickupSpots", "children": pickup_spots},
    # Where opponents go next, the war machines' waypoints and the walkers' graph, and the
    # corner triggers that send a stuck opponent back out, as the AI work keeps them.
    {"template": "Arena/AiNavManager"},
    {"template": "Arena/WaypointGraph"},
    {"name": "RetargetTriggers", "children": retarget},
    # The match's HUD (views, controls, read-outs, minimap) and the run's overlay, as the HUD
    # work keeps them.
    {"template": "Hud/Hud"},
    {"template": "Hud/GlobalCanvas"},
]}


# --- checks: nothing stands on a spawn point or a pickup spot ----------------------------------

def footprint_clear(px, pz, clearance):
    for o in obstacles:
        x, _, z = o["position"]
        if math.hypot(px - x, pz - z) < clearance:
            return o["name"]
    return None


def template_points(path):
    # Positions of the children (and grandchildren) of a template under content/templates/.
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "templates", path + ".json")
    out = []

    def walk(o):
        for c in o.get("children", []):
            if "position" in c:
                out.append({"name": c["name"], "position": c["position"]})
            walk(c)
    walk(json.load(open(root))["object"])
    return out


for group, clearance in ((player_spawns, 8.0), (ai_spawns, 8.0), (pickup_spots, 4.0),
                         (template_points("Arena/WarMachineWaypoints"), 5.0), (template_points("Arena/WaypointGraph"), 5.0)):
    for p in group:
        hit = footprint_clear(p["position"][0], p["position"][2], clearance)
        if hit:
            sys.exit(f"{p['name']} is within {clearance} m of {hit}")


# --- writing: indented, short number lists on one line ------------------------------------------

def dump(v, indent=0):
    pad = "  " * indent
    flat = json.dumps(v, separators=(", ", ": "))
    if isinstance(v, (dict, list)) and len(flat) + len(pad) <= 110 and "children" not in flat:
        return flat
    if isinstance(v, dict):
        if not v:
            return "{}"
        items = [f'{pad}  {json.dumps(k)}: {dump(x, indent + 1)}' for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(v, list):
        if all(isinstance(x, (int, float)) for x in v) or all(isinstance(x, str) for x in v) and len(
                json.dumps(v)) < 90:
            return json.dumps(v)
        if not v:
            return "[]"
        items = [f"{pad}  {dump(x, indent + 1)}" for x in v]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    if isinstance(v, float):
        return json.dumps(v if v != int(v) else float(v))
    return json.dumps(v)


text = dump(scene) + "\n"
if CHECK:
    try:
        with open(OUT) as f:
            same = f.read() == text
    except OSError:
        same = False
    print(("up to date: " if same else "differs from the generator: ") + OUT)
    sys.exit(0 if same else 1)
with open(OUT, "w") as f:
    f.write(text)
print("wrote", OUT)
