# SPDX-License-Identifier: MIT
"""Find and replace in edit mode: Replace All reaches the file on disk when saved,
and one Ctrl+Z before saving brings the whole previous text back. On a line long
enough that the editor holds it in pieces, Replace All reaches every match, those
across the pieces' edges too."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

ORIGINAL = "# Notes\n\nThe cat sat on the mat.\nA Cat and a CAT.\nconcatenate\n"
REPLACED = "# Notes\n\nThe dog sat on the mat.\nA dog and a dog.\ncondogenate\n"
# 46 900 characters in one line; the editor breaks its pieces after a space, so a
# " w" lies across each edge.
LONG_LINE = "window " * 6700 + "\n"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def open_panel_and_replace_all(s, query="CAT", replacement="dog"):
    s.key("ctrl+e")  # edit mode
    time.sleep(0.8)
    s.key("ctrl+f")  # the panel opens with the focus in the Find field
    time.sleep(0.8)
    s.type(query)
    s.key("Return")  # search
    time.sleep(0.3)
    s.key("Tab")  # Replace field
    s.type(replacement)
    # Find, Next, Previous, Replace, Replace All
    for _ in range(5):
        s.key("Tab")
    s.key("space")
    time.sleep(0.3)


with Session() as s:
    # Replace All, then save: the file holds the replaced text.
    path = os.path.join(s.tmp, "notes.md")
    with open(path, "w", encoding="utf-8") as f:
        f.write(ORIGINAL)
    s.launch([path])
    wid = s.wait_for_window("^Quillory - " + re.escape(path) + "$", timeout=30)
    s.activate(wid)
    time.sleep(0.5)
    open_panel_and_replace_all(s)
    s.key("ctrl+s")
    s.wait_until(lambda: read(path) == REPLACED, timeout=10,
                 what=f"the replaced text on disk, have {read(path)!r}")
    s.app.kill()
    s.app.wait()

    # Replace All, one Ctrl+Z in the editor, then save: the whole text is back.
    path = os.path.join(s.tmp, "undo.md")
    with open(path, "w", encoding="utf-8") as f:
        f.write(ORIGINAL)
    s.launch([path])
    wid = s.wait_for_window("^Quillory - " + re.escape(path) + "$", timeout=30)
    s.activate(wid)
    time.sleep(0.5)
    open_panel_and_replace_all(s)
    # Into the editor, as a person would: a click in the text.
    s.xdo("mousemove", "--window", wid, "400", "150")
    s.xdo("click", "1")
    time.sleep(0.3)
    s.key("ctrl+z")
    # A mark at the end proves that the save below ran after the undo.
    s.key("ctrl+End")
    s.type("!")
    s.key("ctrl+s")
    s.wait_until(lambda: read(path) == ORIGINAL + "!", timeout=10,
                 what=f"the original text and the mark, have {read(path)!r}")
    s.app.kill()
    s.app.wait()

    # A long line: every " w" replaced, then saved.
    path = os.path.join(s.tmp, "long.md")
    with open(path, "w", encoding="utf-8") as f:
        f.write(LONG_LINE)
    s.launch([path])
    wid = s.wait_for_window("^Quillory - " + re.escape(path) + "$", timeout=30)
    s.activate(wid)
    time.sleep(0.5)
    open_panel_and_replace_all(s, " w", " W")
    s.key("ctrl+s")
    expected = LONG_LINE.replace(" w", " W")
    s.wait_until(lambda: read(path) == expected, timeout=10,
                 what=f"every match replaced on disk, {read(path).count(' w')} left")
print("ok")
