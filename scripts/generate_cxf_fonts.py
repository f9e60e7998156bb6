#!/usr/bin/env python3
"""Writes the seven single-line CXF fonts of resources/fonts/ and their two
notices from the Hershey fonts of Debian's hershey-fonts-data package.

    python3 scripts/generate_cxf_fonts.py [--source DIR] [--out DIR]

The output depends only on the package's files: a second run writes
byte-identical files.
"""

import argparse
import gzip
import os
import re
import sys

PACKAGE = "hershey-fonts-data"
DEFAULT_SOURCE = "/usr/share/hershey-fonts"
COPYRIGHT = "/usr/share/doc/hershey-fonts-data/copyright"
CHANGELOG = "/usr/share/doc/hershey-fonts-data/changelog.Debian.gz"

# Font name, Hershey set, letter spacing (font units; 9 units are a cap height).
FONTS = [
    ("Standard", "futural", "3"),
    ("RomanS", "rowmans", "3"),
    ("RomanP", "rowmand", "3"),
    ("ScriptS", "scripts", "3"),
    ("CourierCad", "timesr", "3"),
    ("Cursive", "cursive", "0.5"),
    ("GothGRT", "gothgrt", "3"),
]
WORD_SPACING = "6.75"
CAP_HEIGHT = 9.0


def read_jhf(path):
    """Glyphs of a .jhf file by character code: a list of strokes, each a list
    of (x, y) in Hershey units (y down), plus the left bearing."""
    glyphs = {}
    with open(path, "r", encoding="ascii") as f:
        lines = [line.rstrip("\r\n") for line in f]
    for index, line in enumerate(lines):
        code = 32 + index
        if code > 127 or len(line) < 10:
            continue
        count = int(line[5:8])
        data = line[8:8 + 2 * count]
        if len(data) != 2 * count:
            raise ValueError("%s: glyph %d is cut short" % (path, code))
        pairs = [(ord(data[i]) - ord("R"), ord(data[i + 1]) - ord("R"))
                 for i in range(0, len(data), 2)]
        left = pairs[0][0]
        strokes = [[]]
        for pair in pairs[1:]:
            if pair == (-50, 0):  # " R": pen up
                strokes.append([])
            else:
                strokes[-1].append(pair)
        glyphs[code] = (left, [s for s in strokes if s])
    return glyphs


def number(v):
    text = "%.4f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def convert(glyphs):
    """Strokes in font units, y up, baseline at the bottom of 'H'."""
    h = glyphs[ord("H")][1]
    ys = [p[1] for s in h for p in s]
    top, bottom = min(ys), max(ys)
    scale = CAP_HEIGHT / (bottom - top)
    out = {}
    for code, (left, strokes) in glyphs.items():
        out[code] = [[((x - left) * scale, (bottom - y) * scale) for (x, y) in s]
                     for s in strokes]
    return out


def records(strokes):
    """CXF records of a glyph's strokes, coordinates rounded to 4 decimals."""
    result = []
    for raw in strokes:
        s = [(number(x), number(y)) for (x, y) in raw]
        if len(s) < 2:
            continue
        if len(s) == 2:
            result.append("L %s,%s,%s,%s" % (s[0][0], s[0][1], s[1][0], s[1][1]))
        elif s[0] == s[-1]:
            result.append("PLC " + ",".join("%s,%s,0" % p for p in s[:-1]))
        else:
            result.append("PL " + ",".join("%s,%s,0" % p for p in s))
    return result


def box(strokes):
    xs = [x for s in strokes for (x, _) in s]
    ys = [y for s in strokes for (_, y) in s]
    return min(xs), min(ys), max(xs), max(ys)


def standard_extras(strokes_by_code):
    """Ø, ø, ° and ± for the Standard font, as record lists by code."""
    extras = {}
    for code, base in ((0x00D8, "O"), (0x00F8, "o")):
        strokes = strokes_by_code[ord(base)]
        x0, y0, x1, y1 = box(strokes)
        extras[code] = records(strokes) + [records([[(x0, y0), (x1, y1)]])[0]]
    extras[0x00B0] = ["A 1.5,7.5,1.5,0,0"]
    plus = [[(x * 2.0 / 3.0, y * 2.0 / 3.0 + 2.0) for (x, y) in s]
            for s in strokes_by_code[ord("+")]]
    x0, _, x1, _ = box(plus)
    extras[0x00B1] = records(plus) + records([[(x0, 0.0), (x1, 0.0)]])
    return extras


def glyph_text(code, recs):
    ch = chr(code)
    return "[%04X] %s\n" % (code, ch) + "".join(r + "\n" for r in recs) + "\n"


def font_text(name, letter_spacing, strokes_by_code, extras):
    parts = ["# Name: %s\n" % name,
             "# LetterSpacing: %s\n" % letter_spacing,
             "# WordSpacing: %s\n" % WORD_SPACING,
             "\n"]
    entries = {code: records(strokes_by_code[code]) for code in range(0x21, 0x7F)}
    entries.update(extras)
    for code in sorted(entries):
        parts.append(glyph_text(code, entries[code]))
    return "".join(parts)


def package_version():
    with gzip.open(CHANGELOG, "rt", encoding="utf-8") as f:
        first = f.readline()
    m = re.match(r"\S+ \(([^)]+)\)", first)
    if not m:
        raise ValueError("cannot read the package version from " + CHANGELOG)
    return m.group(1)


def hershey_terms():
    """The license paragraph of the font data, as the package states it."""
    with open(COPYRIGHT, "r", encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index("License: hershey-license")
    body = []
    for line in lines[start + 1:]:
        if not line.startswith(" "):
            break
        body.append("" if line.strip() == "." else line[1:])
    return "\n".join(body).rstrip() + "\n"


def notice_text():
    return ("The single-line fonts in this folder are converted from the Hershey fonts\n"
            "of the Debian package %s. The terms of that font data follow,\n"
            "word for word as the package states them.\n\n" % PACKAGE) + hershey_terms()


def readme_text(version):
    rows = "".join("  %-15s Hershey set %-8s (%s.jhf)\n" % (name + ".cxf", src, src)
                   for name, src, _ in FONTS)
    return ("Single-line fonts of Lumora\n"
            "\n"
            "Each .cxf file here is converted from one Hershey font set of the Debian\n"
            "package %s, version %s (/usr/share/hershey-fonts/):\n"
            "\n%s\n"
            "They hold the printable ASCII characters 0x21 to 0x7E; Standard.cxf also\n"
            "holds the diameter signs (U+00D8, U+00F8), the degree sign (U+00B0) and\n"
            "the plus-minus sign (U+00B1), drawn by the script from its other glyphs.\n"
            "Capitals are 9 units high with the baseline at y = 0.\n"
            "\n"
            "Made by scripts/generate_cxf_fonts.py; run it again to make them anew.\n"
            "HERSHEY-NOTICE.txt holds the acknowledgements and terms of the font data,\n"
            "which travel with these files.\n" % (PACKAGE, version, rows))


def write(path, text):
    data = text.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--out", default=os.path.join(root, "resources", "fonts"))
    args = parser.parse_args()

    if not os.path.isdir(args.source):
        sys.exit("generate_cxf_fonts: %s is missing; install %s "
                 "(scripts/install-deps.sh)" % (args.source, PACKAGE))
    os.makedirs(args.out, exist_ok=True)
    changed = 0
    for name, source, letter_spacing in FONTS:
        strokes = convert(read_jhf(os.path.join(args.source, source + ".jhf")))
        extras = standard_extras(strokes) if name == "Standard" else {}
        changed += write(os.path.join(args.out, name + ".cxf"),
                         font_text(name, letter_spacing, strokes, extras))
    changed += write(os.path.join(args.out, "HERSHEY-NOTICE.txt"), notice_text())
    changed += write(os.path.join(args.out, "FONTS-README.txt"), readme_text(package_version()))
    print("generate_cxf_fonts: %d file(s) written, %d unchanged" % (changed, len(FONTS) + 2 - changed))


if __name__ == "__main__":
    main()
