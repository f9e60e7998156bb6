#!/usr/bin/env python3
"""Writes the built-in tool catalogue, resources/tools_default.json.

Run from anywhere:  python3 scripts/generate_tool_catalogue.py
The tables below are the catalogue; edit them and re-run. Ids are derived from
each tool's name, so a re-run keeps every id (renaming a tool gives it a new one).
"""

import hashlib
import json
import os
import sys

ID_NAMESPACE = "lumora/tool-catalogue/"


def fixed_id(name):
    """A version 4 style UUID (random bits from a hash of the name)."""
    b = bytearray(hashlib.sha256((ID_NAMESPACE + name).encode("utf-8")).digest()[:16])
    b[6] = (b[6] & 0x0F) | 0x40  # version 4
    b[8] = (b[8] & 0x3F) | 0x80  # RFC 4122 variant
    h = b.hex()
    return f"{h[0:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:32]}"


def num(value):
    """Whole numbers as JSON integers, the rest as shortest decimals."""
    return int(value) if float(value).is_integer() else float(value)


def text(value):
    """A number as it appears in a tool name: 0.5, 1, 2.5."""
    return str(num(value))


def tool(name, type_, diameter, shank, flute_length, overall_length, flutes,
         spindle, feed, plunge, material="Solid Carbide", **extra):
    obj = {
        "id": fixed_id(name),
        "name": name,
        "type": type_,
        "diameter": num(diameter),
        "shankDiameter": num(shank),
        "material": material,
        "fluteLength": num(flute_length),
        "overallLength": num(overall_length),
        "flutes": flutes,
        "spindleSpeed": num(spindle),
        "feedRate": num(feed),
        "plungeRate": num(plunge),
        "number": 0,
        "lengthOffset": 0,
        "diameterOffset": 0,
    }
    for key, value in extra.items():
        obj[key] = value if isinstance(value, str) else num(value)
    return obj


# End mills: name, diameter, shank, flute length, overall length, flutes,
# spindle, feed, plunge.
END_MILLS = [
    ("End Mill D1 2F", 1, 3, 3, 38, 2, 10000, 120, 60),
    ("End Mill D2 2F", 2, 3, 6, 38, 2, 10000, 240, 120),
    ("End Mill D3 2F", 3, 3, 8, 38, 2, 10000, 360, 180),
    ("End Mill D4 3F", 4, 4, 11, 50, 3, 9550, 690, 345),
    ("End Mill D5 3F", 5, 5, 13, 50, 3, 7650, 690, 345),
    ("End Mill D6 4F", 6, 6, 13, 50, 4, 6350, 915, 460),
    ("End Mill D8 4F", 8, 8, 19, 63, 4, 4750, 910, 455),
    ("End Mill D10 4F", 10, 10, 22, 72, 4, 3800, 910, 455),
    ("End Mill D12 4F", 12, 12, 26, 83, 4, 3200, 920, 460),
    ("End Mill D14 4F", 14, 14, 26, 83, 4, 2750, 880, 440),
    ("End Mill D16 4F", 16, 16, 32, 92, 4, 2400, 770, 385),
    ("End Mill D20 4F", 20, 20, 38, 104, 4, 1900, 610, 305),
    ("End Mill D25 4F", 25, 25, 45, 121, 4, 1550, 495, 250),
]

# Slot mills (2 flutes): name, diameter, shank, flute length, overall length,
# spindle, feed, plunge.
SLOT_MILLS = [
    ("Slot Mill D3 2F", 3, 3, 8, 38, 10000, 180, 90),
    ("Slot Mill D4 2F", 4, 4, 11, 50, 7950, 190, 95),
    ("Slot Mill D5 2F", 5, 5, 13, 50, 6350, 190, 95),
    ("Slot Mill D6 2F", 6, 6, 13, 50, 5300, 190, 95),
    ("Slot Mill D8 2F", 8, 8, 19, 63, 4000, 190, 95),
    ("Slot Mill D10 2F", 10, 10, 22, 72, 3200, 190, 95),
    ("Slot Mill D12 2F", 12, 12, 26, 83, 2650, 190, 95),
    ("Slot Mill D16 2F", 16, 16, 32, 92, 2000, 160, 80),
    ("Slot Mill D20 2F", 20, 20, 38, 104, 1600, 130, 65),
]

# Ball mills: as end mills.
BALL_MILLS = [
    ("Ball Mill D1 R0.5 2F", 1, 3, 3, 38, 2, 10000, 100, 50),
    ("Ball Mill D2 R1 2F", 2, 3, 6, 38, 2, 10000, 200, 100),
    ("Ball Mill D3 R1.5 2F", 3, 3, 8, 38, 2, 10000, 300, 150),
    ("Ball Mill D4 R2 2F", 4, 4, 11, 50, 2, 9550, 380, 190),
    ("Ball Mill D5 R2.5 2F", 5, 5, 13, 50, 2, 7650, 380, 190),
    ("Ball Mill D6 R3 2F", 6, 6, 13, 50, 2, 6350, 380, 190),
    ("Ball Mill D8 R4 4F", 8, 8, 19, 63, 4, 4750, 760, 380),
    ("Ball Mill D10 R5 4F", 10, 10, 22, 72, 4, 3800, 760, 380),
    ("Ball Mill D12 R6 4F", 12, 12, 26, 83, 4, 3200, 770, 385),
    ("Ball Mill D16 R8 4F", 16, 16, 32, 92, 4, 2400, 575, 290),
    ("Ball Mill D20 R10 4F", 20, 20, 38, 104, 4, 1900, 455, 230),
]

# Bull nose mills (4 flutes): diameter and corner radii; the rest comes from
# the end mill of the same diameter.
BULL_MILLS = [
    (6, [0.5]),
    (8, [0.5, 1]),
    (10, [0.5, 1, 2]),
    (12, [1, 2, 3]),
    (16, [1, 2, 3, 4]),
    (20, [2, 3, 4]),
    (25, [3, 4, 5]),
]

# Face mills (flute length 0, lead angle 45): name, diameter, shank, overall
# length, flutes, spindle, feed, plunge, body diameter, max cutting depth,
# arbor hole diameter.
FACE_MILLS = [
    ("Face Mill D40 4T", 40, 16, 40, 4, 1600, 770, 385, 40, 5, 16),
    ("Face Mill D50 6T", 50, 22, 40, 6, 1250, 900, 450, 50, 5, 22),
    ("Face Mill D63 6T", 63, 22, 40, 6, 1000, 720, 360, 63, 5, 22),
    ("Face Mill D80 8T", 80, 27, 50, 8, 800, 770, 385, 80, 6, 27),
    ("Face Mill D100 8T", 100, 32, 50, 8, 650, 625, 310, 100, 6, 32),
    ("Face Mill D125 10T", 125, 40, 63, 10, 500, 600, 300, 125, 6, 40),
    ("Face Mill D160 12T", 160, 40, 63, 12, 400, 575, 290, 160, 6, 40),
]

# Drills (2 flutes, tip angle 140, plunge = feed): name, diameter, shank,
# flute length, overall length, spindle, feed.
DRILLS = [
    ("Drill D1", 1, 3, 8, 30, 10000, 220),
    ("Drill D1.5", 1.5, 3, 8, 30, 10000, 280),
    ("Drill D2", 2, 3, 10, 33, 10000, 340),
    ("Drill D2.5", 2.5, 3, 13, 37, 8900, 355),
    ("Drill D3", 3, 3, 15, 40, 7450, 345),
    ("Drill D3.3", 3.3, 3.3, 17, 42, 6750, 335),
    ("Drill D4", 4, 4, 20, 46, 5550, 320),
    ("Drill D4.2", 4.2, 4.2, 21, 47, 5300, 320),
    ("Drill D5", 5, 5, 25, 52, 4450, 310),
    ("Drill D5.5", 5.5, 5.5, 28, 56, 4050, 310),
    ("Drill D6", 6, 6, 30, 59, 3700, 305),
    ("Drill D6.8", 6.8, 6.8, 34, 64, 3300, 300),
    ("Drill D7", 7, 7, 35, 66, 3200, 300),
    ("Drill D8", 8, 8, 40, 72, 2800, 295),
    ("Drill D8.5", 8.5, 8.5, 43, 76, 2600, 290),
    ("Drill D9", 9, 9, 45, 78, 2500, 295),
    ("Drill D10", 10, 10, 50, 85, 2250, 290),
    ("Drill D10.2", 10.2, 10.2, 51, 86, 2200, 290),
    ("Drill D11", 11, 11, 55, 92, 2050, 290),
    ("Drill D12", 12, 12, 60, 98, 1850, 285),
    ("Drill D13", 13, 13, 65, 104, 1700, 280),
    ("Drill D14", 14, 14, 70, 111, 1600, 285),
    ("Drill D16", 16, 16, 80, 124, 1400, 285),
    ("Drill D18", 18, 18, 90, 137, 1250, 280),
    ("Drill D20", 20, 20, 100, 150, 1100, 275),
]

# Spot drills (2 flutes, shank = diameter), 90 degrees: diameter, flute
# length, overall length, spindle, feed, plunge.
SPOT_DRILLS_90 = [
    (3, 5, 45, 6350, 345, 205),
    (4, 6, 47, 4750, 295, 175),
    (5, 8, 48, 3800, 265, 160),
    (6, 10, 50, 3200, 250, 150),
    (8, 13, 54, 2400, 225, 135),
    (10, 16, 57, 1900, 210, 125),
    (12, 19, 60, 1600, 200, 120),
    (16, 26, 67, 1200, 190, 115),
    (20, 32, 74, 950, 180, 110),
]
SPOT_DRILLS_120 = [6, 10, 12, 16]

# Engraving tools (shank = diameter, flute length 12, overall length 50,
# 2 flutes, spindle 10000): diameter, included angles, tip diameters.
ENGRAVING_TOOLS = [
    (3, [15, 30, 45, 60, 90], [0.1, 0.2]),
    (6, [30, 45, 60, 90], [0.2, 0.5]),
]

# Chamfer mills (shank = diameter, angles 60, 90, 120): diameter, flute
# length, overall length, flutes, spindle, feed, plunge, tip diameter.
CHAMFER_MILLS = [
    (6, 5, 59, 3, 5300, 380, 190, 0.5),
    (8, 6, 62, 3, 4000, 385, 190, 0.5),
    (10, 8, 65, 3, 3200, 385, 190, 0.5),
    (12, 10, 68, 3, 2650, 380, 190, 0.5),
    (16, 13, 74, 4, 2000, 400, 200, 1),
    (20, 16, 80, 4, 1600, 320, 160, 1),
]

# Thread mills (3 flutes, 3 teeth, profile 60, cutting length = flute length):
# name, diameter, shank, flute length, overall length, spindle, feed, plunge,
# pitch, thread size.
THREAD_MILLS = [
    ("Thread Mill M3x0.5", 2, 3, 6, 34, 10000, 420, 210, 0.5, "3.0"),
    ("Thread Mill M4x0.7", 2.5, 3, 8, 36, 10000, 525, 260, 0.7, "4.0"),
    ("Thread Mill M5x0.8", 3, 3, 10, 38, 8500, 535, 270, 0.8, "5.0"),
    ("Thread Mill M6x1", 4, 4, 12, 40, 6350, 535, 270, 1, "6.0"),
    ("Thread Mill M8x1.25", 5, 5, 16, 44, 5100, 535, 270, 1.25, "8.0"),
    ("Thread Mill M10x1.5", 6, 6, 20, 48, 4250, 535, 270, 1.5, "10.0"),
    ("Thread Mill M12x1.75", 8, 8, 24, 52, 3200, 540, 270, 1.75, "12.0"),
    ("Thread Mill M16x2", 10, 10, 32, 60, 2550, 535, 270, 2, "16.0"),
]

# Taps (3 flutes, plunge = feed): name, diameter, shank, flute length,
# overall length, spindle, feed, pitch, thread size.
TAPS = [
    ("Tap M3x0.5", 3, 2.5, 6, 56, 1050, 525, 0.5, "3.0"),
    ("Tap M4x0.7", 4, 3.2, 8, 63, 800, 560, 0.7, "4.0"),
    ("Tap M5x0.8", 5, 4, 10, 70, 650, 520, 0.8, "5.0"),
    ("Tap M6x1", 6, 4.5, 12, 80, 550, 550, 1, "6.0"),
    ("Tap M8x1.25", 8, 6, 16, 90, 400, 500, 1.25, "8.0"),
    ("Tap M10x1.5", 10, 7, 20, 100, 300, 450, 1.5, "10.0"),
    ("Tap M12x1.75", 12, 9, 24, 110, 250, 438, 1.75, "12.0"),
    ("Tap M14x2", 14, 11, 28, 110, 250, 500, 2, "14.0"),
    ("Tap M16x2", 16, 12, 32, 110, 200, 400, 2, "16.0"),
    ("Tap M20x2.5", 20, 16, 40, 140, 150, 375, 2.5, "20.0"),
]


def catalogue():
    tools = []

    for n, d, sh, fl, ol, f, s, fe, pl in END_MILLS:
        tools.append(tool(n, 0, d, sh, fl, ol, f, s, fe, pl))

    for n, d, sh, fl, ol, s, fe, pl in SLOT_MILLS:
        tools.append(tool(n, 9, d, sh, fl, ol, 2, s, fe, pl,
                          cutterWidth=0, neckDiameter=0, neckLength=0))

    for n, d, sh, fl, ol, f, s, fe, pl in BALL_MILLS:
        tools.append(tool(n, 1, d, sh, fl, ol, f, s, fe, pl))

    end_mill_by_diameter = {row[1]: row for row in END_MILLS}
    for d, radii in BULL_MILLS:
        _, _, sh, fl, ol, _, s, fe, pl = end_mill_by_diameter[d]
        for r in radii:
            name = f"Bull Mill D{text(d)} R{text(r)} 4F"
            tools.append(tool(name, 2, d, sh, fl, ol, 4, s, fe, pl, cornerRadius=r))

    for n, d, sh, ol, f, s, fe, pl, body, depth, arbor in FACE_MILLS:
        tools.append(tool(n, 3, d, sh, 0, ol, f, s, fe, pl, material="Indexable Carbide",
                          bodyDiameter=body, maxCuttingDepth=depth,
                          arborHoleDiameter=arbor, leadAngle=45))

    for n, d, sh, fl, ol, s, fe in DRILLS:
        tools.append(tool(n, 4, d, sh, fl, ol, 2, s, fe, fe, tipAngle=140))

    spot_by_diameter = {row[0]: row for row in SPOT_DRILLS_90}
    spot_rows = [(row, 90) for row in SPOT_DRILLS_90]
    spot_rows += [(spot_by_diameter[d], 120) for d in SPOT_DRILLS_120]
    for (d, fl, ol, s, fe, pl), angle in spot_rows:
        name = f"Spot Drill D{text(d)} {angle}deg"
        tools.append(tool(name, 5, d, d, fl, ol, 2, s, fe, pl, tipAngle=angle))

    for d, angles, tips in ENGRAVING_TOOLS:
        for angle in angles:
            for tip in tips:
                feed, plunge = (800, 240) if tip == 0.5 else (500, 150)
                name = f"Engraving Tool D{text(d)} {text(angle)}deg T{text(tip)}"
                tools.append(tool(name, 6, d, d, 12, 50, 2, 10000, feed, plunge,
                                  includedAngle=angle, tipDiameter=tip))

    for d, fl, ol, f, s, fe, pl, tip in CHAMFER_MILLS:
        for angle in (60, 90, 120):
            name = f"Chamfer Mill D{text(d)} {angle}deg {f}F"
            tools.append(tool(name, 10, d, d, fl, ol, f, s, fe, pl,
                              includedAngle=angle, tipDiameter=tip))

    for n, d, sh, fl, ol, s, fe, pl, pitch, size in THREAD_MILLS:
        tools.append(tool(n, 8, d, sh, fl, ol, 3, s, fe, pl, pitch=pitch,
                          numberOfTeeth=3, cuttingLength=fl, profileAngle=60,
                          threadSize=size))

    for n, d, sh, fl, ol, s, fe, pitch, size in TAPS:
        tools.append(tool(n, 7, d, sh, fl, ol, 3, s, fe, fe, pitch=pitch, threadSize=size))

    return tools


def main():
    tools = catalogue()
    names = [t["name"] for t in tools]
    ids = [t["id"] for t in tools]
    if len(tools) != 151 or len(set(names)) != len(names) or len(set(ids)) != len(ids):
        sys.exit(f"catalogue check failed: {len(tools)} tools, "
                 f"{len(set(names))} names, {len(set(ids))} ids")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "resources", "tools_default.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(tools, f, indent=4, ensure_ascii=False)
        f.write("\n")
    print(f"wrote {len(tools)} tools to {out}")


if __name__ == "__main__":
    main()
