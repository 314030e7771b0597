# SPDX-License-Identifier: MIT
"""Desktop: at QT_SCALE_FACTOR=2 the tool bar's icons are twice as large on screen as
at 1 and as crisp, and the window keeps its proportions."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels  # noqa: E402


def open_icon(s, scale):
    """The ink box of the tool bar's Open icon, the window's size, and the share of
    the icon's ink pixels in between the icon colour and the background (soft edges)."""
    with open(os.path.join(s.home, ".quillory", "quillory.json"), "w") as f:
        f.write('{"theme":"light","window":{"width":800.0,"height":500.0}}')
    s.env["QT_SCALE_FACTOR"] = str(scale)
    s.launch([])
    wid = s.wait_for_window("^Quillory$", timeout=40)
    time.sleep(1.5)
    shot = os.path.join(s.tmp, f"window-scale{scale}.png")
    subprocess.run(["import", "-window", wid, shot], env=s.env, check=True)
    keep = os.environ.get("QUILLORY_SHOTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(shot, os.path.join(keep, f"window-scale{scale}.png"))
    w, h, _ = preview_pixels.load(shot, s.env)
    # Open is the fourth button: 8 px margin, two 40 px buttons, an 8 px gap, New;
    # the row sits 4 px from the top.
    cell = 40 * scale
    crop = shot + ".icon.png"
    subprocess.run(["convert", shot, "-crop", f"{cell}x{cell}+{136 * scale}+{4 * scale}", "+repage", crop],
                   env=s.env, check=True)
    width, height, data = preview_pixels.load(crop, s.env)
    background = tuple(data[0:3])

    def diff(i):
        return max(abs(data[i + c] - background[c]) for c in range(3))

    diffs = [diff((py * width + px) * 3) for py in range(height) for px in range(width)]
    strongest = max(diffs)
    ink = [(i % width, i // width) for i, d in enumerate(diffs) if d > 24]
    solid = sum(1 for d in diffs if d > 0.85 * strongest)
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
    check(ink and strongest > 100, f"no icon ink at scale {scale}")
    xs = [p[0] for p in ink]
    ys = [p[1] for p in ink]
    box = (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return box, (w, h), 1 - solid / len(ink)


with Session(width=2000, height=1300) as s:
    os.makedirs(os.path.join(s.home, ".quillory"), exist_ok=True)
    (box1, win1, soft1) = open_icon(s, 1)
    (box2, win2, soft2) = open_icon(s, 2)
    print(f"icon ink box {box1} at 1, {box2} at 2; window {win1} / {win2}; soft edge share {soft1:.2f} / {soft2:.2f}")
    for a, b in zip(box1, box2):
        check(abs(b - 2 * a) <= 3, f"the icon is not twice as large at scale 2: {box1} then {box2}")
    for a, b in zip(win1, win2):
        check(abs(b - 2 * a) <= 4, f"the window did not keep its proportions: {win1} then {win2}")
    # Drawn for the finer grid, the icon keeps hard edges: a blown-up small icon
    # would turn its edges into a wide soft band.
    check(soft2 <= soft1 + 0.05, f"the icon looks blurred at scale 2: soft share {soft1:.2f} then {soft2:.2f}")
print("ok")
