#!/usr/bin/env python3
"""Draws the demo novel's menu pictures: button plates in three states, the message box, the
slider's track and knob, the save-slot frame and the veil behind the save screen.

Flat shapes only, drawn with the canvas and PNG writer of make_demo_art.py (standard library
only, byte-for-byte the same on every run).

    tools/make_demo_ui_art.py [DEMO_DIR]     (default: examples/demo next to this script's folder)

Writes DEMO_DIR/Images/ui_*.png. Captions are drawn by the engine (btnText), not baked in.
"""

import importlib.util
import os
import sys

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_demo_art", os.path.join(_here, "make_demo_art.py"))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)
Canvas, png_bytes = art.Canvas, art.png_bytes

# The three states of a plate: untouched, touched (under the pointer), clicked (held down).
STATES = {
    "": ((34, 42, 74, 235), (120, 140, 200, 255)),
    "_touch": ((60, 84, 150, 245), (250, 220, 140, 255)),
    "_click": ((230, 190, 100, 255), (255, 255, 255, 255)),
}


def plate(w, h, fill, rim):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 10, rim)
    c.round_rect(3, 3, w - 3, h - 3, 8, fill)
    return c


def msgbox_panel():
    c = Canvas(800, 240)
    c.round_rect(0, 0, 800, 240, 18, (230, 230, 240, 255))
    c.round_rect(4, 4, 796, 236, 15, (24, 28, 52, 240))
    return c


def track():
    c = Canvas(420, 12)
    c.round_rect(0, 0, 420, 12, 6, (230, 230, 240, 255))
    c.round_rect(2, 2, 418, 10, 4, (50, 60, 100, 255))
    return c


def knob():
    c = Canvas(20, 36)
    c.round_rect(0, 0, 20, 36, 6, (255, 255, 255, 255))
    c.round_rect(3, 3, 17, 33, 4, (250, 200, 90, 255))
    return c


def slot_frame():
    """An empty save slot: the screenshot replaces it once the slot holds a save (320 x 180)."""
    c = Canvas(320, 180)
    c.round_rect(0, 0, 320, 180, 12, (120, 140, 200, 255))
    c.round_rect(3, 3, 317, 177, 10, (34, 42, 74, 235))
    return c


def backdrop():
    """A dark veil over the whole view (1280 x 720) behind full-screen menus."""
    c = Canvas(1280, 720, (10, 12, 30, 225))
    return c


def images():
    found = {}
    for suffix, (fill, rim) in STATES.items():
        found[f"ui_button{suffix}.png"] = plate(300, 56, fill, rim)
        found[f"ui_small{suffix}.png"] = plate(160, 48, fill, rim)
    found["ui_msgbox.png"] = msgbox_panel()
    found["ui_track.png"] = track()
    found["ui_knob.png"] = knob()
    found["ui_slot.png"] = slot_frame()
    found["ui_backdrop.png"] = backdrop()
    return found


def main():
    demo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(_here, "..", "examples", "demo")
    folder = os.path.join(demo, "Images")
    os.makedirs(folder, exist_ok=True)
    for name, canvas in images().items():
        data = png_bytes(canvas, True)
        path = os.path.join(folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
        print(f"{name:20} {len(data):7} bytes")


if __name__ == "__main__":
    main()
