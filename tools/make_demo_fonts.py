#!/usr/bin/python3
"""Makes the demo novel's fonts: small subsets of two freely licensed Debian fonts, with their licences.

    tools/make_demo_fonts.py [DEMO_DIR]     (default: examples/demo next to this script's folder)

Writes DEMO_DIR/Fonts/:
  DejaVuSans.ttf            DejaVu Sans (fonts-dejavu-core) cut to Latin: ASCII, Latin-1 and the common
                            punctuation (dashes, curly quotes, ellipsis), so a writer can add English
                            lines without making the font again.
  NotoSansCJKjp-Demo.otf    Noto Sans CJK JP (fonts-noto-cjk) cut to ASCII and every other character the
                            demo's scripts use. Run this again after adding Japanese text to a script.
  *.LICENSE.txt             each font's copyright notice and licence, beside it.

The whole fonts are 0.7 MB and 19 MB; the subsets are a few tens of kilobytes, so the repository
carries the subsets and this script, and the demo never depends on where a system keeps its fonts.
Needs Debian's python3-fonttools (hence /usr/bin/python3), fonts-dejavu-core and fonts-noto-cjk.
The output is the same on every run (the subsetter keeps the fonts' own time stamps).
"""

import glob
import os
import sys

try:
    from fontTools import subset
except ImportError:
    sys.exit("make_demo_fonts: needs fontTools: apt-get install python3-fonttools, then run with /usr/bin/python3")

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_COPYRIGHT = "/usr/share/doc/fonts-dejavu-core/copyright"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
NOTO_CJK_JP = 0  # the collection's first face is Noto Sans CJK JP
NOTO_COPYRIGHT = "/usr/share/doc/fonts-noto-cjk/copyright"

ASCII = set(range(0x20, 0x7F))
LATIN = ASCII | set(range(0xA0, 0x100)) | set(range(0x2010, 0x2027)) | {0x20AC}


def script_characters(demo):
    """Every character in the demo's scripts (comments too: cheap, and they may quote text)."""
    found = set()
    for path in sorted(glob.glob(os.path.join(demo, "Scripts", "**", "*.txt"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            found.update(ord(c) for c in f.read() if c >= " ")
    # The ideographic space belongs to the vertical layout's spaces.
    return found | {0x3000}


def licence_from_debian(copyright_file, licence_name):
    """The text of the stand-alone License: paragraph of a Debian copyright file, unfolded."""
    paragraphs = open(copyright_file, encoding="utf-8").read().split("\n\n")
    for paragraph in paragraphs:
        lines = paragraph.strip("\n").splitlines()
        if len(lines) > 1 and lines[0] == "License: " + licence_name:
            body = ["" if line.strip() == "." else line[1:] for line in lines[1:]]
            return "\n".join(body).strip() + "\n"
    # A Files: paragraph may carry the licence text after its License: line.
    for paragraph in paragraphs:
        lines = paragraph.strip("\n").splitlines()
        if "License: " + licence_name in lines:
            at = lines.index("License: " + licence_name)
            body = lines[at + 1:]
            if body and all(line.startswith(" ") for line in body):
                return "\n".join("" if line.strip() == "." else line[1:] for line in body).strip() + "\n"
    sys.exit(f"make_demo_fonts: no licence '{licence_name}' in {copyright_file}")


def make_subset(source, number, unicodes, target):
    options = subset.Options()
    options.font_number = number
    options.name_IDs = ["*"]  # keep the copyright and licence entries of the name table
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.layout_features = ["*"]
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(unicodes))
    subsetter.subset(font)
    tmp = target + ".tmp"
    subset.save_font(font, tmp, options)
    os.replace(tmp, target)
    copyright_notice = font["name"].getDebugName(0) or ""
    font.close()
    print(f"{os.path.basename(target):26} {os.path.getsize(target):7} bytes, {len(unicodes)} characters asked")
    return copyright_notice


def write(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    demo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "demo")
    fonts = os.path.join(demo, "Fonts")
    os.makedirs(fonts, exist_ok=True)

    make_subset(DEJAVU, 0, LATIN, os.path.join(fonts, "DejaVuSans.ttf"))
    write(os.path.join(fonts, "DejaVuSans.LICENSE.txt"),
          "DejaVuSans.ttf: a subset (Latin characters only) of DejaVu Sans 2.37, from Debian's\n"
          "fonts-dejavu-core package. Fonts are (c) Bitstream (see below). DejaVu changes are in public\n"
          "domain. Glyphs imported from Arev fonts are (c) Tavmjong Bah.\n\n"
          "Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved.\n"
          "Bitstream Vera is a trademark of Bitstream, Inc.\n\n"
          + licence_from_debian(DEJAVU_COPYRIGHT, "bitstream-vera"))

    wanted = (script_characters(demo) | ASCII) - {0x0A, 0x0D, 0x09}
    notice = make_subset(NOTO_CJK, NOTO_CJK_JP, wanted, os.path.join(fonts, "NotoSansCJKjp-Demo.otf"))
    write(os.path.join(fonts, "NotoSansCJKjp-Demo.LICENSE.txt"),
          "NotoSansCJKjp-Demo.otf: a subset (the characters the demo uses) of Noto Sans CJK JP Regular,\n"
          "from Debian's fonts-noto-cjk package, made by tools/make_demo_fonts.py.\n\n"
          + notice + "\n\n" + licence_from_debian(NOTO_COPYRIGHT, "SIL-1.1"))


if __name__ == "__main__":
    main()
