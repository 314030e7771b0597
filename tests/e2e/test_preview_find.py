# SPDX-License-Identifier: MIT
"""Preview find and copy: Ctrl+F, a word, Enter highlights the first match; Ctrl+A,
Ctrl+C puts the rendered text (no markup) on the clipboard. A match deep in a tall
code block is brought on screen."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402

with Session() as s:
    doc = os.path.join(s.tmp, "find.md")
    with open(doc, "w") as f:
        f.write("# Find test\n\nalpha **beta** gamma\n\n- beta again\n- and Beta\n\n```\n"
                + "".join(f"code line {i}\n" for i in range(300))
                + "zebrafish deep in the code\n"
                + "".join(f"more code {i}\n" for i in range(60)) + "```\n")

    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*find\\.md$")
    s.activate(wid)
    time.sleep(0.5)
    # Select all and copy in view mode: the rendered text, without markup.
    s.key("ctrl+a")
    s.key("ctrl+c")
    s.wait_until(lambda: "alpha beta gamma" in s.clipboard(), timeout=5,
                 what=f"rendered text on the clipboard, have {s.clipboard()!r}")
    text = s.clipboard()
    check("Find test" in text and "beta again" in text and "**" not in text and "#" not in text,
          f"clipboard holds markup or misses text: {text!r}")

    # A click on empty space in the preview drops the selection (it shares the
    # highlight's colour).
    s.xdo("mousemove", "--window", wid, "500", "450")
    s.xdo("click", "1")
    time.sleep(0.3)
    before = px.load(s.screenshot("before.png"), s.env)
    s.key("ctrl+f")
    time.sleep(0.4)
    s.type("BETA")
    s.key("Return")
    time.sleep(0.6)
    after = px.load(s.screenshot("after.png"), s.env)
    check(before[2] != after[2], "nothing changed on screen after the search")
    highlight = px.find(after, px.HIGHLIGHT, tolerance=3)
    check(len(highlight) > 100, f"no highlight after the search ({len(highlight)} pixels)")
    # Only the first match is highlighted: one word wide, one line high. (Stray
    # anti-aliased pixels of the chrome can share the colour; keep the blob.)
    mx = sorted(x for x, _ in highlight)[len(highlight) // 2]
    my = sorted(y for _, y in highlight)[len(highlight) // 2]
    blob = [(x, y) for x, y in highlight if abs(x - mx) < 150 and abs(y - my) < 60]
    check(len(blob) > 100, f"no highlight box ({len(blob)} pixels)")
    xs = [x for x, _ in blob]
    ys = [y for _, y in blob]
    check(max(xs) - min(xs) < 120 and max(ys) - min(ys) < 40,
          f"highlight covers more than one match: {min(xs)},{min(ys)}-{max(xs)},{max(ys)}")

    # A match deep in a tall code block: its line is brought on screen, highlighted.
    for _ in "BETA":
        s.key("BackSpace")
    s.type("zebrafish")
    s.key("Return")
    time.sleep(0.6)
    deep = px.load(s.screenshot("deep.png"), s.env)
    highlight = px.find(deep, px.HIGHLIGHT_ON_CODE, tolerance=3)
    check(len(highlight) > 100, f"the match deep in the code block is not on screen ({len(highlight)} pixels)")
print("ok")
