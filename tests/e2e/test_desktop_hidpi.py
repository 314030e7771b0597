# SPDX-License-Identifier: MIT
"""Desktop: at QT_SCALE_FACTOR=2 the tool bar and its icons are twice as large on
screen as at 1, drawn at the finer resolution (not a small icon blown up), and the
layout keeps its proportions."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels  # noqa: E402


def window_box(s, wid):
    out = s.xdo("getwindowgeometry", "--shell", wid)
    vals = dict(line.split("=") for line in out.splitlines() if "=" in line)
    return int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"])


def first_icon(s, scale):
    """The ink box of the first tool bar icon (Back) and the share of its ink pixels
    in between the icon colour and the background (soft edges)."""
    with open(os.path.join(s.home, ".quillory", "quillory.json"), "w") as f:
        f.write('{"theme":"light","window":{"width":800.0,"height":500.0}}')
    s.env["QT_SCALE_FACTOR"] = str(scale)
    s.launch([])
    wid = s.wait_for_window("^Quillory$", timeout=40)
    time.sleep(1.5)
    shot = s.screenshot(f"scale{scale}.png")
    x, y, w, h = window_box(s, wid)
    keep = os.environ.get("QUILLORY_SHOTS")
    # Back sits in the first button cell: 8 px margin, 40 px cell, 4 px from the top.
    cell = 48 * scale
    crop = shot + ".icon.png"
    subprocess.run(["convert", shot, "-crop", f"{cell}x{cell}+{x}+{y}", "+repage", crop], env=s.env, check=True)
    if keep:
        os.makedirs(keep, exist_ok=True)
        window = shot + ".window.png"
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", window], env=s.env, check=True)
        shutil.copy(window, os.path.join(keep, f"window-scale{scale}.png"))
    width, height, data = preview_pixels.load(crop, s.env)
    background = tuple(data[0:3])
    ink = []
    dark = 0
    for py in range(height):
        for px in range(width):
            i = (py * width + px) * 3
            pixel = data[i:i + 3]
            diff = max(abs(pixel[c] - background[c]) for c in range(3))
            if diff > 24:
                ink.append((px, py))
                if diff > 0.8 * max(background):
                    dark += 1
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
    check(ink, f"no icon ink at scale {scale}")
    xs = [p[0] for p in ink]
    ys = [p[1] for p in ink]
    box = (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return box, (w, h), 1 - dark / len(ink)


with Session(width=2000, height=1300) as s:
    os.makedirs(os.path.join(s.home, ".quillory"), exist_ok=True)
    (box1, win1, soft1) = first_icon(s, 1)
    (box2, win2, soft2) = first_icon(s, 2)
    print(f"icon ink box {box1} at 1, {box2} at 2; window {win1} / {win2}; soft edge share {soft1:.2f} / {soft2:.2f}")
    for a, b in zip(box1, box2):
        check(abs(b - 2 * a) <= 3, f"the icon is not twice as large at scale 2: {box1} then {box2}")
    for a, b in zip(win1, win2):
        check(abs(b - 2 * a) <= 4, f"the window did not keep its proportions: {win1} then {win2}")
    # An icon drawn for the finer grid has proportionally fewer edge pixels; one
    # scaled up from the coarse one keeps about the same share of soft pixels.
    check(soft2 < soft1 * 0.8, f"the icon looks scaled up, not redrawn: soft share {soft1:.2f} then {soft2:.2f}")
print("ok")
