# SPDX-License-Identifier: MIT
"""Documents: a file from the command line, edited and saved with Ctrl+S, byte for byte, in
the line breaks of its first line (and with its byte-order mark); the "Saved" message shows
and goes away after 2 seconds."""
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
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    check(s.title(wid) == "Quillory - " + doc, f"title {s.title(wid)!r}")
    s.activate(wid)
    s.key("ctrl+e")          # edit mode, caret at the start of the document
    time.sleep(1.0)
    s.type("Hello ")
    before = status_row(s, "before.png")
    s.key("ctrl+s")

    # The first line break decides for the whole file.
    expected = "Hello # Notes\r\n\r\nFirst line.\r\n"
    s.wait_until(lambda: open(doc, "rb").read() == expected.encode(), timeout=15,
                 what=f"the saved file, have {open(doc, 'rb').read()!r}")
    shown = s.wait_until(lambda: (lambda shot: shot if shot != before else None)(status_row(s, "saved.png")),
                         timeout=2, what="the save message")
    s.wait_until(lambda: status_row(s, "cleared.png") != shown, timeout=6, what="the save message to go")
    # Nothing is unsaved now: Ctrl+Q ends at once with code 0.
    s.key("ctrl+q")
    code = s.wait_exit(30)
    check(code == 0, f"exit code {code}")
    check(open(doc, "rb").read() == expected.encode(), "the file changed on quitting")

    # One letter typed into a file with a byte-order mark and CR LF lines keeps both.
    marked = os.path.join(s.tmp, "marked.md")
    with open(marked, "wb") as f:
        f.write(b"\xef\xbb\xbf# Title\r\n\r\nBody.\r\n")
    s.launch([marked])
    wid = s.wait_for_window("^Quillory - .*marked[.]md", timeout=40)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(1.0)
    s.type("Z")
    s.key("ctrl+s")
    want = b"\xef\xbb\xbfZ# Title\r\n\r\nBody.\r\n"
    s.wait_until(lambda: open(marked, "rb").read() == want, timeout=15,
                 what=f"the saved file, have {open(marked, 'rb').read()!r}")
    s.key("ctrl+q")
    code = s.wait_exit(30)
    check(code == 0, f"exit code {code}")
print("ok")
