# SPDX-License-Identifier: MIT
"""Documents: Ctrl+Q with unsaved edits asks; Discard ends with code 0 and writes nothing;
Save writes and stays open, and a second Ctrl+Q ends."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    doc = os.path.join(s.tmp, "draft.md")
    with open(doc, "wb") as f:
        f.write(b"draft\n")

    # Discard: nothing written, exit code 0.
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(1.0)
    s.type("lost ")
    s.key("ctrl+q")
    question = s.wait_for_window("^Unsaved Changes$", timeout=15)
    s.activate(question)
    time.sleep(1.0)          # a question takes no keys for its first moments on screen
    s.key("shift+Tab")       # from Cancel to Discard
    s.key("space")
    code = s.wait_exit(30)
    check(code == 0, f"exit code after Discard: {code}")
    check(open(doc, "rb").read() == b"draft\n", "Discard wrote the file")

    # Save: written, the window stays; quitting again asks nothing and ends.
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(1.0)
    s.type("kept ")
    s.key("ctrl+q")
    question = s.wait_for_window("^Unsaved Changes$", timeout=15)
    s.activate(question)
    time.sleep(1.0)          # a question takes no keys for its first moments on screen
    s.key("Tab")             # from Cancel round to Save
    s.key("space")
    s.wait_until(lambda: open(doc, "rb").read() == b"kept draft\n", timeout=15,
                 what=f"the saved file, have {open(doc, 'rb').read()!r}")
    time.sleep(0.5)
    check(s.app.poll() is None, "the application ended after Save")
    check(not s.window_ids("^Unsaved Changes$"), "the question is still open")
    s.activate(wid)
    s.key("ctrl+q")
    code = s.wait_exit(30)
    check(code == 0, f"exit code after the second Ctrl+Q: {code}")
print("ok")
