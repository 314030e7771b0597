# SPDX-License-Identifier: MIT
"""Keys and focus in the real window: the application's shortcuts do nothing behind Qt's
Open dialog, the keypad's Enter in the find field never edits the document, a click on
the tool bar leaves the keyboard with the editor, Tab types the two-space indent, and
keys typed while a large file is still filled into the editor reach the saved file."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


def click_toolbar(s, wid, x_offset):
    """A click on the tool bar row, x_offset pixels from the window's left edge."""
    out = s.xdo("getwindowgeometry", "--shell", wid)
    g = dict(line.split("=") for line in out.splitlines() if "=" in line)
    s.xdo("mousemove", "--sync", str(int(g["X"]) + x_offset), str(int(g["Y"]) + 24))
    s.xdo("click", "1")
    time.sleep(0.3)


with Session() as s:
    doc = os.path.join(s.tmp, "keys.md")
    with open(doc, "wb") as f:
        f.write(b"alpha beta alpha\n")
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)

    # Behind the Open dialog, Ctrl+Q and Ctrl+E run nothing; Escape closes the dialog.
    s.key("ctrl+o")
    dialog = s.wait_for_window("^Open", timeout=15)
    s.activate(dialog)
    s.key("ctrl+q")
    s.key("ctrl+e")
    time.sleep(1.0)
    check(s.app.poll() is None, "Ctrl+Q quit the application behind the Open dialog")
    s.key("Escape")
    s.wait_until(lambda: not s.window_ids("^Open"), timeout=10, what="the Open dialog to close")
    s.activate(wid)

    # Edit mode: the keypad's Enter in the find field searches; the document stays.
    s.key("ctrl+e")
    time.sleep(0.8)
    s.key("ctrl+f")
    time.sleep(0.8)
    s.type("alpha")
    s.key("KP_Enter")
    s.key("KP_Enter")
    s.key("Escape")
    time.sleep(0.3)

    # A click on the tool bar (between the buttons) leaves the keyboard with the editor.
    s.key("ctrl+e")
    s.key("ctrl+e")
    time.sleep(0.8)
    click_toolbar(s, wid, 300)
    s.key("ctrl+Home")
    s.key("Tab")
    s.type("x")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc) == b"  xalpha beta alpha\n", timeout=15,
                 what=f"the saved file, have {read(doc)!r}")
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")

with Session() as s:
    # A 5 MB file: keys typed right after Ctrl+E are kept, in order, and saved.
    doc = os.path.join(s.tmp, "large.md")
    line = b"Some words on a line of a large document.\n"
    body = line * (5_000_000 // len(line))
    with open(doc, "wb") as f:
        f.write(body)
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=60)
    s.activate(wid)
    s.key("ctrl+e")
    s.type("zq")
    s.key("KP_Enter")
    s.key("ctrl+s")
    s.wait_until(lambda: len(read(doc)) == len(body) + 3, timeout=60,
                 what=f"the saved file to grow by three bytes, size {len(read(doc))}")
    check(read(doc) == b"zq\n" + body, f"saved head {read(doc)[:40]!r}")
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
