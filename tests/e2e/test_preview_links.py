# SPDX-License-Identifier: MIT
"""Preview links: clicking a relative Markdown link opens the file, Ctrl+[ goes back."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402

with Session() as s:
    docs = os.path.join(s.tmp, "docs")
    os.makedirs(docs)
    first = os.path.join(docs, "first.md")
    second = os.path.join(docs, "second.md")
    with open(first, "w") as f:
        f.write("# [Go to the second document](second.md)\n\nThe first document.\n")
    with open(second, "w") as f:
        f.write("# Second\n\nThe second document.\n")

    s.launch([first])
    wid = s.wait_for_window("^Quillory - .*first\\.md$")
    s.activate(wid)
    time.sleep(0.5)

    # The link is the only text in the link colour: click its middle.
    shot = px.load(s.screenshot("before.png"), s.env)
    hits = px.find(shot, px.LINK, tolerance=4)
    check(len(hits) > 50, f"no link drawn on screen ({len(hits)} pixels)")
    xs = sorted(x for x, _ in hits)
    ys = sorted(y for _, y in hits)
    x, y = xs[len(xs) // 2], ys[len(ys) // 2]
    s.xdo("mousemove", "--sync", str(x), str(y))
    s.xdo("click", "1")
    s.wait_until(lambda: "second.md" in s.active_title(), timeout=10,
                 what=f"the second document's title, have {s.active_title()!r}")

    s.key("ctrl+bracketleft")
    s.wait_until(lambda: "first.md" in s.active_title(), timeout=10,
                 what=f"back to the first document, have {s.active_title()!r}")
    s.key("ctrl+bracketright")
    s.wait_until(lambda: "second.md" in s.active_title(), timeout=10,
                 what=f"forward to the second document, have {s.active_title()!r}")
print("ok")
