# SPDX-License-Identifier: MIT
"""A table-of-contents link written with GitHub's anchor (accents kept, each space a
hyphen) scrolls the rendered view to its heading in the real window."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402


def link_width(s, name):
    """How wide the text drawn in the link colour is on the screen."""
    shot = px.load(s.screenshot(name), s.env)
    xs = [x for x, _ in px.find(shot, px.LINK, tolerance=4)]
    return max(xs) - min(xs) if xs else 0


with Session() as s:
    doc = os.path.join(s.tmp, "guide.md")
    filler = "".join(f"Paragraph {i} of the guide, plain text only.\n\n" for i in range(80))
    with open(doc, "w") as f:
        f.write("# Guide\n\n[Configuración y uso](#configuración-y-uso)\n\n" + filler +
                "## Configuración y uso\n\n[a link just below the heading](https://example.com/)\n\n" +
                filler)

    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*guide\\.md$")
    s.activate(wid)
    time.sleep(0.5)

    before = link_width(s, "before.png")
    check(before > 50, f"the table-of-contents link is not drawn ({before} pixels wide)")
    shot = px.load(s.screenshot("before-click.png"), s.env)
    hits = px.find(shot, px.LINK, tolerance=4)
    xs = sorted(x for x, _ in hits)
    ys = sorted(y for _, y in hits)
    s.xdo("mousemove", "--sync", str(xs[len(xs) // 2]), str(ys[len(ys) // 2]))
    s.xdo("click", "1")

    # The view scrolls to the heading: the short link at the top goes out of sight
    # and the longer one under the heading is the only link on the screen.
    s.wait_until(lambda: link_width(s, "after.png") > before + 40,
                 timeout=10, what="the view to scroll to the heading named by GitHub's anchor")
print("ok")
