# SPDX-License-Identifier: MIT
"""List markers in view mode: bullets, numbers and task check boxes are painted in
the indent, left of each item's text, in the real window."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402


def bands(image, is_ink):
    """Runs of rows holding ink: [(top, bottom)]."""
    width, height, data = image
    rows = [any(is_ink(data, (y * width + x) * 3) for x in range(width)) for y in range(height)]
    result, top = [], None
    for y, ink in enumerate(rows + [False]):
        if ink and top is None:
            top = y
        elif not ink and top is not None:
            result.append((top, y - 1))
            top = None
    return result


def ink_columns(image, band, is_ink):
    width, _, data = image
    return sorted({x for y in range(band[0], band[1] + 1) for x in range(width)
                   if is_ink(data, (y * width + x) * 3)})


def dark(data, i):
    return data[i] < 110 and data[i + 1] < 110 and data[i + 2] < 110


def painted(data, i):
    return any(abs(data[i + k] - px.SURFACE[k]) > 50 for k in range(3))


with Session() as s:
    doc = os.path.join(s.tmp, "markers.md")
    with open(doc, "w") as f:
        f.write("# Markers\n\n- disc one\n- disc two\n\n1. first\n2. second\n\n"
                "- [x] checked task\n- [ ] open task\n")
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*markers\\.md$")
    s.activate(wid)
    time.sleep(0.8)
    shot = os.path.join(s.tmp, "markers.png")
    subprocess.run(["import", "-window", wid, shot], env=s.env, check=True)
    whole = px.load(shot, s.env)
    # The rendered page: below the tool bar, left half of the window.
    width, height, data = whole
    top = 60
    page_width = width // 2
    rows = bytearray()
    for y in range(top, height):
        rows += data[(y * width) * 3:(y * width + page_width) * 3]
    page = (page_width, height - top, bytes(rows))

    lines = bands(page, dark)
    heading = max(lines, key=lambda b: b[1] - b[0])
    items = [b for b in lines if b[0] > heading[1]][:6]
    check(len(items) == 6, f"expected six item lines under the heading, found {items}")
    left = ink_columns(page, heading, dark)[0]  # the page's left edge of text
    for n, band in enumerate(items):
        marks = [x for x in ink_columns(page, band, painted) if x < left + 18]
        text = [x for x in ink_columns(page, band, dark) if x >= left + 18]
        check(marks, f"item {n + 1}: nothing painted in the indent (text edge {left})")
        check(text and text[0] - max(marks) >= 3,
              f"item {n + 1}: the marker runs into the text ({max(marks)} / {text[:1]})")
    # A ticked box shows its tick: more dark pixels than the empty one.
    ticked, empty = (sum(1 for x in ink_columns(page, band, dark) if x < left + 18) for band in items[4:6])
    check(ticked > empty, f"the ticked box looks like the empty one ({ticked} / {empty} dark columns)")
print("ok")
