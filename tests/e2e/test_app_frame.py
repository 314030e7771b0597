# SPDX-License-Identifier: MIT
"""Application frame: the close button stores the window size once (other members
kept) and exits 0; Ctrl+T switches the theme, stores it, and the next start uses it."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402


def background_pixel(s, wid):
    """Colour of a pixel inside the document area, as 'r,g,b'."""
    path = s.screenshot(f"shot-{time.time()}.png")
    x, y = s.xdo("getwindowgeometry", wid).split("Position: ")[1].split(" ")[0].split(",")
    px = int(x) + 500
    py = int(y) + 400
    out = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{px},{py}}}]", "info:-"],
                         capture_output=True, text=True).stdout
    return out.strip()


def brightness(pixel):
    inside = pixel[pixel.index("(") + 1:pixel.index(")")]
    vals = [float(v.rstrip("%")) * (2.55 if v.endswith("%") else 1) for v in inside.split(",")[:3]]
    return sum(vals) / 3


with Session() as s:
    settings_dir = os.path.join(s.home, ".quillory")
    os.makedirs(settings_dir)
    with open(os.path.join(settings_dir, "quillory.json"), "w") as f:
        f.write('{"mine":[1,2],"theme":"light"}')

    s.launch()
    wid = s.wait_for_window("^Quillory$")
    s.activate(wid)
    light = brightness(background_pixel(s, wid))
    check(light > 200, f"light theme expected, pixel brightness {light}")

    # Ctrl+T: stored at once, members kept in place; dark on screen once the
    # 200 ms change has run.
    s.key("ctrl+t")
    s.wait_until(lambda: json.loads(s.settings() or b"{}").get("theme") == "dark", 5, "theme stored")
    check(s.settings() == b'{"mine":[1,2],"theme":"dark"}', f"settings {s.settings()}")
    s.wait_until(lambda: brightness(background_pixel(s, wid)) < 80, 10, "the dark theme on screen")

    # Resize, then close with the window's close button (welcome document: no question).
    s.xdo("windowsize", wid, "900", "640")
    time.sleep(0.1)
    s.activate(wid)
    s.key("alt+F4")  # openbox turns this into the close button's request
    code = s.wait_exit(10)
    check(code == 0, f"exit code {code}")
    check(s.settings() == b'{"mine":[1,2],"theme":"dark","window":{"width":900.0,"height":640.0}}',
          f"settings after close: {s.settings()}")

    # The next start is dark and at the stored size.
    s.launch()
    wid = s.wait_for_window("^Quillory$")
    check(s.geometry(wid) == (900, 640), f"stored size, got {s.geometry(wid)}")
    time.sleep(0.5)
    check(brightness(background_pixel(s, wid)) < 80, "dark at the next start")
    s.app.kill()
    s.app.wait()
print("ok")
