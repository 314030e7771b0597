"""Documents: a file from the command line, edited and saved with Ctrl+S, byte for byte; the
"Saved" message shows and goes away after 2 seconds."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402


def status_row(s, name):
    """The right end of the status row, where the save message stands."""
    full = s.screenshot(name)
    crop = full + ".crop.png"
    # The window sits at the top left under openbox; the status row is its last 30 px.
    wid = s.window_ids("^Quillory - ")[-1]
    out = s.xdo("getwindowgeometry", "--shell", wid)
    g = dict(line.split("=") for line in out.splitlines() if "=" in line)
    x, y, w, h = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
    subprocess.run(["convert", full, "-crop", f"200x30+{x + w - 200}+{y + h - 30}", "+repage", crop],
                   check=True, env=s.env)
    with open(crop, "rb") as f:
        return f.read()


with Session() as s:
    doc = os.path.join(s.tmp, "notes.md")
    original = "# Notes\r\n\r\nFirst line.\n"
    with open(doc, "w", newline="") as f:
        f.write(original)

    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ")
    check(s.title(wid).startswith("Quillory - " + doc), f"title {s.title(wid)!r}")
    s.activate(wid)
    s.key("ctrl+e")          # edit mode, caret at the start of the document
    time.sleep(0.3)
    s.type("Hello ")
    before = status_row(s, "before.png")
    s.key("ctrl+s")

    expected = "Hello # Notes\n\nFirst line.\n"
    s.wait_until(lambda: open(doc, "rb").read() == expected.encode(), timeout=5,
                 what=f"the saved file, have {open(doc, 'rb').read()!r}")
    time.sleep(0.3)
    shown = status_row(s, "saved.png")
    check(shown != before, "the save message does not show")
    time.sleep(2.5)
    cleared = status_row(s, "cleared.png")
    check(cleared != shown, "the save message stays after 2 seconds")

    # Nothing is unsaved now: Ctrl+Q ends at once with code 0.
    s.key("ctrl+q")
    code = s.wait_exit(10)
    check(code == 0, f"exit code {code}")
    check(open(doc, "rb").read() == expected.encode(), "the file changed on quitting")
print("ok")
