# SPDX-License-Identifier: MIT
"""A picture that fails while the document is being built: its placeholder takes a
row of its own, and the text after it, whatever white space it starts with, goes on
below it. The window stays up and shows (and copies) that text."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

# Each kind of white space a text may start with after a picture.
CASES = [
    ("space", " "),
    ("tab", "\t"),
    ("line break", "\n"),
    ("html line break", None),
    ("no-break space", "\u00a0"),
]


def paragraph(name, space):
    if space is None:
        return f'<p>Before {name} <img src="missing-{name}.png">\n\tafter {name} ends.</p>\n\n'
    return f"Before {name} ![gone](missing-{name.replace(' ', '-')}.png){space}after {name} ends.\n\n"


with Session() as s:
    doc = os.path.join(s.tmp, "pictures.md")
    head = "# Failed pictures\n\n" + "".join(paragraph(n, sp) for n, sp in CASES)
    # Long enough to be built in slices after its opening part: the same cases come
    # again in the part built while the first is shown.
    filler = "".join(f"A paragraph of filler words, number {i}, to make the text long.\n\n"
                     for i in range(5000))
    with open(doc, "w", encoding="utf-8") as f:
        f.write(head + filler + "".join(paragraph(n + " late", sp) for n, sp in CASES) + "The end.\n")

    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*pictures\\.md$")
    s.activate(wid)
    # Select all and copy in view mode once the whole document is built.
    def copied():
        s.key("ctrl+a")
        s.key("ctrl+c")
        time.sleep(0.3)
        return "The end." in s.clipboard()
    s.wait_until(copied, timeout=60, what="the whole rendered text on the clipboard")
    check(s.app.poll() is None, f"the application ended ({s.app.returncode}):\n{s.app_stderr()}")
    lines = s.clipboard().split("\n")
    for name, _ in CASES:
        for which in (name, name + " late"):
            after = [line for line in lines if f"after {which} ends." in line]
            check(len(after) == 1, f"{which}: the text after the picture is missing: {lines[:20]}")
            # It starts its own line below the placeholder (a no-break space copies as
            # a space and stays), and the placeholder's row stands before it.
            check(after[0].strip() == f"after {which} ends.", f"{which}: {after[0]!r}")
            row = lines[lines.index(after[0]) - 1]
            check("image not found" in row, f"{which}: no placeholder row before the text: {row!r}")
print("ok")
