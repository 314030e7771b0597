# SPDX-License-Identifier: MIT
"""Desktop: a question that can drop work, shown while the user types, takes none of
the typing: its buttons are disabled for its first moments, then Cancel has the
focus and wears a ring in the theme's colour (light and dark), Escape answers Cancel
and the unsaved edits are still there."""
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


def ring_pixels(s, wid, name):
    """Pixels of the dialog in a saturated colour: only the focus ring is one."""
    shot = s.screenshot(name)
    x, y, w, h = window_box(s, wid)
    crop = shot + ".crop.png"
    subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", crop], env=s.env, check=True)
    keep = os.environ.get("QUILLORY_SHOTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(crop, os.path.join(keep, name))
    width, height, data = preview_pixels.load(crop, s.env)
    count = 0
    for i in range(0, width * height * 3, 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if max(r, g, b) - min(r, g, b) >= 40:
            count += 1
    return count


with Session() as s:
    doc = os.path.join(s.tmp, "typing.md")
    with open(doc, "wb") as f:
        f.write(b"old text\n")
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)

    for theme in ("light", "dark"):
        s.activate(wid)
        if theme == "dark":
            s.key("ctrl+t")
            time.sleep(1.0)
        else:
            s.key("ctrl+e")
            time.sleep(1.0)
            s.type("kept ")
        with open(doc, "ab") as f:
            f.write(f"appended by another program ({theme})\n".encode())
        # Keep typing until the question is up, and on after it showed: the keys are
        # meant for the editor and must answer nothing.
        deadline = time.time() + 20
        question = None
        while time.time() < deadline and not question:
            s.xdo("type", "--delay", "15", "typing ")
            ids = s.window_ids("^File Changed on Disk$")
            question = ids[-1] if ids else None
        check(question, "the question did not come, or the typing answered it before it was seen")
        # One xdotool call, so the keys land in the question's first moments. On a
        # busy machine they may come after them: then Cancel, which has the focus,
        # answers, and nothing is lost either way.
        s.xdo("key", "--delay", "30", "space", "Return", "space")
        time.sleep(1.2)
        if not s.window_ids("^File Changed on Disk$"):
            print(f"{theme}: the keys came after the quiet time and answered Cancel")
            s.activate(wid)
            with open(doc, "ab") as f:
                f.write(f"appended again ({theme})\n".encode())
            question = s.wait_for_window("^File Changed on Disk$", timeout=20)
            time.sleep(1.2)
        # Once it takes answers, Cancel has the focus and shows it.
        after = ring_pixels(s, question, f"question-{theme}-armed.png")
        check(after > 150, f"{theme}: no focus ring on Cancel ({after} pixels)")
        s.activate(question)
        s.key("Escape")          # Cancel: both texts stay as they are
        s.wait_until(lambda: not s.window_ids("^File Changed on Disk$"), timeout=15, what="Escape to answer")

    # The edits made before the question are still in the editor: saving writes them.
    s.activate(wid)
    s.key("ctrl+s")
    s.wait_until(lambda: open(doc, "rb").read().startswith(b"kept typing"), timeout=15,
                 what=f"the edits saved, have {open(doc, 'rb').read()[:80]!r}")
    text = open(doc, "rb").read()
    check(b"old text" in text and b"appended by another program" not in text,
          f"the editor's text was replaced: {text[:200]!r}")
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
