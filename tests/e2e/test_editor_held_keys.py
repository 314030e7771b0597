# SPDX-License-Identifier: MIT
"""Held keys with the keyboard's auto-repeat on, as on a desktop: F1, Ctrl+E, Ctrl+S and
Ctrl+O held for a second and a half each act once (a save and the Open dialog only on
the release), while a held arrow still moves the caret line after line. Escape in the
find panel's field closes it and gives the keyboard back, in edit and in view mode."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402

HOLD = 1.5


def read(path):
    with open(path, "rb") as f:
        return f.read()


def marks(path, name):
    try:
        with open(path) as f:
            return [line for line in f if line.split()[1:2] == [name]]
    except OSError:
        return []


def down(s, *keys):
    for k in keys:
        s.xdo("keydown", k)


def up(s, *keys):
    for k in keys:
        s.xdo("keyup", k)


with Session() as s:
    doc = os.path.join(s.tmp, "held.md")
    lines = [f"line {i}" for i in range(1, 301)]
    with open(doc, "w") as f:
        f.write("\n".join(lines) + "\n")
    trace = os.path.join(s.tmp, "trace.log")
    s.env["QUILLORY_TRACE"] = trace
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)
    time.sleep(0.5)

    # F1 held: one About window.
    s.hold("F1", HOLD)
    time.sleep(1.0)
    about = s.window_ids("^About Quillory$")
    check(len(about) == 1, f"{len(about)} About windows after holding F1")
    s.activate(about[0])
    time.sleep(1.0)
    s.key("Escape")
    s.wait_until(lambda: not s.window_ids("^About Quillory$"), timeout=10, what="the About window to close")
    s.activate(wid)

    # Ctrl+E held: one switch, to edit mode.
    s.hold("ctrl+e", HOLD)
    time.sleep(0.8)
    switches = marks(trace, "mode-view") + marks(trace, "mode-edit")
    check(len(switches) == 1 and marks(trace, "mode-edit"),
          f"holding Ctrl+E switched the mode {len(switches)} times")

    # A held arrow moves the caret many lines; a letter typed there shows where.
    s.key("ctrl+Home")
    s.hold("Down", HOLD)
    s.type("X")

    # Ctrl+S held: nothing written while S is down, one save on its release.
    before = os.stat(doc).st_mtime_ns
    down(s, "ctrl", "s")
    time.sleep(HOLD)
    check(os.stat(doc).st_mtime_ns == before, "the file was saved while S was still held")
    up(s, "s", "ctrl")
    s.wait_until(lambda: b"X" in read(doc), timeout=15, what="the save on the release of S")
    saved = os.stat(doc).st_mtime_ns
    time.sleep(1.5)
    check(os.stat(doc).st_mtime_ns == saved, "the held Ctrl+S saved more than once")
    moved = next(i for i, line in enumerate(read(doc).decode().splitlines()) if "X" in line)
    check(moved >= 10, f"the held Down moved the caret {moved} lines only")

    # Ctrl+O held: no dialog while O is down, one on its release.
    down(s, "ctrl", "o")
    time.sleep(HOLD)
    check(not s.window_ids("^Open"), "the Open dialog opened while O was still held")
    up(s, "o", "ctrl")
    dialog = s.wait_for_window("^Open", timeout=15)
    time.sleep(1.0)
    check(len(s.window_ids("^Open")) == 1, "the held Ctrl+O opened more than one dialog")
    s.activate(dialog)
    s.key("Escape")
    s.wait_until(lambda: not s.window_ids("^Open"), timeout=10, what="the Open dialog to close")
    s.activate(wid)
    time.sleep(0.3)

    # Escape in the find panel (edit mode): the next letters go into the document.
    s.key("ctrl+f")
    time.sleep(0.8)
    s.type("zzz")
    s.key("Escape")
    time.sleep(0.5)
    s.type("Y")
    s.key("ctrl+s")
    s.wait_until(lambda: b"Y" in read(doc), timeout=15,
                 what=f"the letter typed after Escape in the saved file, have {read(doc)[:80]!r}")
    check(b"zzz" not in read(doc), "the find panel's text reached the document")

    # Escape in the view's find field: the keys scroll the view again.
    s.key("ctrl+e")
    time.sleep(0.8)
    s.key("ctrl+f")
    time.sleep(0.8)
    s.type("line")
    s.key("Return")
    time.sleep(0.5)
    s.key("Escape")
    time.sleep(0.8)
    closed = px.load(s.screenshot("closed.png"), s.env)
    s.key("Next")
    time.sleep(0.8)
    scrolled = px.load(s.screenshot("scrolled.png"), s.env)
    check(closed[2] != scrolled[2], "Page Down after Escape did not scroll the view")

    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
