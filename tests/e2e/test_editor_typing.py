# SPDX-License-Identifier: MIT
"""Edit mode with real keys: Ctrl+E, typing, Insert (overwrite), Ctrl+S waiting
for the release of S, and Ctrl+G to a line; the saved file shows each effect."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


with Session() as s:
    doc = os.path.join(s.tmp, "notes.md")
    lines = [f"line{n}" for n in range(1, 11)]
    with open(doc, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - " + re.escape(doc), timeout=30)
    s.activate(wid)
    time.sleep(0.5)

    # Ctrl+E: edit mode, the caret at the start of the document.
    s.key("ctrl+e")
    time.sleep(0.5)
    s.type("Hi ")

    # Ctrl+S held down; Ctrl released first: nothing is written before S goes up.
    # (Held shorter than the X server's key repeat delay.)
    s.xdo("keydown", "ctrl")
    s.xdo("keydown", "s")
    time.sleep(0.05)
    s.xdo("keyup", "ctrl")
    time.sleep(0.2)
    check(read(doc).startswith("line1"), f"saved before S was released: {read(doc)[:20]!r}")
    s.xdo("keyup", "s")
    s.wait_until(lambda: read(doc).startswith("Hi line1"), what=f"the save after S went up, have {read(doc)[:30]!r}")
    mtime = os.stat(doc).st_mtime_ns
    time.sleep(0.5)
    check(os.stat(doc).st_mtime_ns == mtime, "written more than once")

    # Insert: typed letters replace the ones after the caret.
    s.key("Insert")
    s.type("XY")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc).startswith("Hi XYne1\n"), what=f"overwrite, have {read(doc)[:30]!r}")
    s.key("Insert")

    # Ctrl+G 7 Enter: the caret at the start of line 7.
    s.go_to_line(7)
    s.type("Z")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc).split("\n")[6] == "Zline7", what=f"typing on line 7, have {read(doc)!r}")
    check(s.app.poll() is None, "the application ended")
print("ok")
