# SPDX-License-Identifier: MIT
"""The file named on the command line: opened with its full path in the title, also
when it is named relative to the working folder; other names are ignored; a missing
file shows the error dialog and keeps the welcome document."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    doc = os.path.join(s.tmp, "readme.md")
    with open(doc, "w", encoding="utf-8") as f:
        f.write("# Read me\n\nSome text.\n")

    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*readme[.]md$", timeout=30)
    # Qt may add the application's name after the title on X11.
    check(s.title(wid).removesuffix(" \u2014 Quillory") == "Quillory - " + doc, f"title {s.title(wid)!r}")
    s.app.kill()
    s.app.wait()

    # Named relative to the folder the application starts in.
    os.makedirs(os.path.join(s.tmp, "sub"))
    rel = os.path.join(s.tmp, "sub", "rel.md")
    with open(rel, "w", encoding="utf-8") as f:
        f.write("# Relative\n")
    s.launch(["sub/../sub/rel.md"], cwd=s.tmp)
    wid = s.wait_for_window("^Quillory - .*rel[.]md", timeout=30)
    check(s.title(wid).removesuffix(" \u2014 Quillory") == "Quillory - " + rel, f"title {s.title(wid)!r}")
    s.app.kill()
    s.app.wait()

    # Capital letters or another extension: nothing is opened.
    upper = os.path.join(s.tmp, "README.MD")
    with open(upper, "w", encoding="utf-8") as f:
        f.write("x")
    for name in (upper, os.path.join(s.tmp, "notes.markdown")):
        s.launch([name])
        wid = s.wait_for_window("^Quillory")
        time.sleep(1.0)
        check(s.title(wid) == "Quillory", f"{name} was opened: {s.title(wid)}")
        s.app.kill()
        s.app.wait()

    # A missing file: the error dialog; the title stays.
    s.launch([os.path.join(s.tmp, "missing.md")])
    s.wait_for_window("^Error$")
    check(s.window_ids("^Quillory$"), "the main window's title changed")
    s.app.kill()
    s.app.wait()
print("ok")
