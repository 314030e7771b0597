# SPDX-License-Identifier: MIT
"""The file named on the command line: opened with its full path in the title, also
when it is named relative to the working folder or after "--"; a file that is not
Markdown or is missing shows the error dialog and keeps the welcome document."""
import os
import sys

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

    # Every name the desktop's Markdown type has, in any letter case; "--" ends the
    # options, so a name that looks like one opens too.
    for name, args in (("README.MD", ["README.MD"]), ("notes.markdown", ["notes.markdown"]),
                       ("notes.mkd", ["--", "notes.mkd"]), ("-dash.mdown", ["--", "-dash.mdown"])):
        path = os.path.join(s.tmp, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("# " + name + "\n")
        s.launch(args, cwd=s.tmp)
        wid = s.wait_for_window("^Quillory - ", timeout=30)
        check(s.title(wid).removesuffix(" \u2014 Quillory") == "Quillory - " + path, f"{args}: {s.title(wid)!r}")
        s.app.kill()
        s.app.wait()

    # Another kind of file: the error dialog, never an empty window without a word.
    text = os.path.join(s.tmp, "notes.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("# not Markdown\n")
    s.launch([text])
    s.wait_for_window("^Error$")
    check(s.window_ids("^Quillory$"), "the main window's title changed")
    s.app.kill()
    s.app.wait()

    # A missing file: the error dialog; the title stays.
    s.launch([os.path.join(s.tmp, "missing.md")])
    s.wait_for_window("^Error$")
    check(s.window_ids("^Quillory$"), "the main window's title changed")
    s.app.kill()
    s.app.wait()
print("ok")
