# SPDX-License-Identifier: MIT
"""Preview links: an address written bare in the text (www. or an e-mail address) is a
link in the rendered view, and clicking it hands the desktop the whole address, with
the scheme the reader did not type."""
import os
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402

TEXT = ("# Bare addresses\n\n"
        "Plain words first.\n\n"
        "See www.example.com/path?q=1, then read on.\n\n"
        "More plain words.\n\n"
        "Write to someone.else@example.org.\n")


def link_rows(shot):
    """The rows of link-coloured pixels, grouped into lines of text: a list of
    (x, y) in the middle of each link, top to bottom."""
    hits = px.find(shot, px.LINK, tolerance=4)
    lines = []
    for x, y in sorted(hits, key=lambda p: p[1]):
        if lines and y - lines[-1][-1][1] <= 3:
            lines[-1].append((x, y))
        else:
            lines.append([(x, y)])
    middles = []
    for points in lines:
        if len(points) < 30:
            continue
        xs = sorted(x for x, _ in points)
        ys = sorted(y for _, y in points)
        middles.append((xs[len(xs) // 2], ys[len(ys) // 2]))
    return middles


with Session() as s:
    # With no desktop of its own, the opener hands every address to $BROWSER: a
    # script that writes down what it was given.
    opened = os.path.join(s.tmp, "opened.txt")
    browser = os.path.join(s.tmp, "browser.sh")
    with open(browser, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    os.chmod(browser, os.stat(browser).st_mode | stat.S_IEXEC)
    s.env["BROWSER"] = browser

    doc = os.path.join(s.tmp, "bare.md")
    with open(doc, "w") as f:
        f.write(TEXT)
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*bare\\.md$")
    s.activate(wid)
    time.sleep(1.0)

    # Two links drawn, the web address above the e-mail address; nothing else is
    # in the link colour.
    rows = link_rows(px.load(s.screenshot("links.png"), s.env))
    check(len(rows) == 2, f"expected two links on screen, found {len(rows)}: {rows}")

    def read_opened():
        try:
            with open(opened) as f:
                return f.read().split()
        except OSError:
            return []

    expected = ["http://www.example.com/path?q=1", "mailto:someone.else@example.org"]
    for i, (x, y) in enumerate(rows):
        s.xdo("mousemove", "--sync", str(x), str(y))
        s.xdo("click", "1")
        s.wait_until(lambda: len(read_opened()) > i, timeout=15,
                     what=f"the desktop to be handed {expected[i]}; it has {read_opened()}")
        time.sleep(0.3)
    check(read_opened() == expected, f"the desktop was handed {read_opened()}, not {expected}")
    check(s.app.poll() is None, "the application ended")
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
