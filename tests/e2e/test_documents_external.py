# SPDX-License-Identifier: MIT
"""Documents: another program rewrites the open file; within about 2 seconds the question
appears, and Reload puts the new text in the editor. One question at a time: a mode
switch and a further change while it is open bring no second one."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    doc = os.path.join(s.tmp, "shared.md")
    with open(doc, "wb") as f:
        f.write(b"old text\n")

    trace = os.path.join(s.tmp, "trace.log")
    s.env["QUILLORY_TRACE"] = trace
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(1.0)
    s.type("unsaved ")

    # Our own save raises no question.
    s.key("ctrl+s")
    s.wait_until(lambda: open(doc, "rb").read() == b"unsaved old text\n", timeout=15, what="our save")
    time.sleep(2.6)
    check(not s.window_ids("^File Changed on Disk$"), "our own save was reported as an outside change")

    with open(doc, "wb") as f:
        f.write(b"rewritten by someone else\n")
    changed = time.time()
    question = s.wait_for_window("^File Changed on Disk$", timeout=15)
    # The check runs every 2 seconds; the rest is the time a busy machine takes to show it.
    check(time.time() - changed < 8, "the question came late")
    s.activate(question)
    time.sleep(1.0)          # a question takes no keys for its first moments on screen
    s.key("Tab")             # from Cancel round to Reload
    s.key("space")

    # The editor now holds the other program's text, caret at the start: typing and saving
    # shows it.
    time.sleep(0.5)
    s.activate(wid)
    s.type("Z")
    s.key("ctrl+s")
    s.wait_until(lambda: open(doc, "rb").read() == b"Zrewritten by someone else\n", timeout=15,
                 what=f"the reloaded text saved, have {open(doc, 'rb').read()!r}")

    # While the question is open, a mode switch and a further change bring no second
    # question over it; once it is answered, the next change is asked about again.
    time.sleep(2.6)
    with open(doc, "wb") as f:
        f.write(b"second outside change\n")
    question = s.wait_for_window("^File Changed on Disk$", timeout=15)
    time.sleep(1.0)
    s.key("ctrl+e")
    s.wait_until(lambda: "mode-view" in open(trace).read(), timeout=5, what="the switch to view mode")
    with open(doc, "wb") as f:
        f.write(b"third outside change\n")
    time.sleep(4.5)
    questions = s.window_ids("^File Changed on Disk$")
    check(len(questions) == 1, f"{len(questions)} questions open after a second change")
    s.activate(questions[0])
    time.sleep(1.0)
    s.key("space")           # Cancel
    s.wait_until(lambda: not s.window_ids("^File Changed on Disk$"), timeout=10, what="the question to close")
    time.sleep(2.6)
    check(not s.window_ids("^File Changed on Disk$"), "the change already answered was asked about again")
    with open(doc, "wb") as f:
        f.write(b"fourth outside change\n")
    question = s.wait_for_window("^File Changed on Disk$", timeout=15)
    s.activate(question)
    time.sleep(1.0)
    s.key("space")
    s.wait_until(lambda: not s.window_ids("^File Changed on Disk$"), timeout=10, what="the question to close")
    s.activate(wid)
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
