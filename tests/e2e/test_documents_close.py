# SPDX-License-Identifier: MIT
"""Documents: the window's close button runs the same guard as Quit."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    doc = os.path.join(s.tmp, "closing.md")
    with open(doc, "wb") as f:
        f.write(b"text\n")

    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(1.0)
    s.type("more ")
    s.key("alt+F4")          # the window manager's close, as the title bar's button
    question = s.wait_for_window("^Unsaved Changes$", timeout=15)
    s.activate(question)
    time.sleep(1.0)          # a question takes no keys for its first moments on screen
    s.key("space")           # Cancel has the focus
    time.sleep(0.5)
    check(s.app.poll() is None, "Cancel ended the application")

    s.activate(wid)
    s.key("alt+F4")
    question = s.wait_for_window("^Unsaved Changes$", timeout=15)
    s.activate(question)
    time.sleep(1.0)          # a question takes no keys for its first moments on screen
    s.key("shift+Tab")       # from Cancel to Discard
    s.key("space")
    check(s.wait_exit(30) == 0, "exit code")
    check(open(doc, "rb").read() == b"text\n", "Discard wrote the file")
    check(s.settings() is not None, "the window size was not stored before leaving")
print("ok")
