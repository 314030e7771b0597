# SPDX-License-Identifier: MIT
"""Documents: a large document in the real window, watched over AT-SPI as a screen
reader sees it.

Opened from the command line, its rendering shows the progress bar under the tool
bar (a progress bar named for the task) while the window keeps answering keys; the
bar goes once the whole document is rendered, and a small document never shows it.
In view mode the source editor holds none of the large text; Ctrl+E fills it with
all of it, keys pressed during the fill (Ctrl+End, letters) act on the whole text,
and Ctrl+E back shows the rendered view as it was left, without rendering again. A
picture given inline (a megabyte on one line) shows in both modes, counts as one line in
the editor and is saved intact,
and code far down a long document shows in colour once the reader gets there.

Set QUILLORY_E2E_SHOTS to a folder to keep the screenshots taken with the bar showing."""
import base64
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import SYSTEM_PYTHON, Session, check, require_accessibility, start_accessibility_bus  # noqa: E402
import preview_pixels  # noqa: E402

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")

RENDERING = "Rendering the document"
LAST_WORDS = "The closing paragraph of the long document ends here"
# Waits are long: two shared cores render a few megabytes slowly, and nothing here
# depends on how long anything takes.
LONG = 300
# The end of the rendered text read back: the closing paragraph and the footnotes.
TAIL = 5000


require_accessibility()


# ---- the document

WORDS = ("markdown editor window document quick brown line column preview render table header caret "
         "offset scroll page history link anchor print source folding gutter theme light dark saving "
         "monitor change file open close keyboard cursor replace search status count word paragraph").split()
FOREIGN = ("café", "naïve", "Straße", "日本語", "テキスト", "привет", "λόγος", "😀", "𝔘𝔫𝔦", "façade")


def large_markdown(size):
    """About `size` bytes of varied GitHub-flavoured Markdown, the same on every run,
    ending in a paragraph of LAST_WORDS. Its few footnotes come early; rendered, they
    follow that paragraph."""
    rnd = random.Random(20261217)

    def word():
        w = rnd.choice(FOREIGN) if rnd.randrange(14) == 0 else rnd.choice(WORDS)
        return rnd.choice([w] * 18 + [f"*{w}*", f"**{w}**", f"`{w}()`", f"[{w}](https://example.com/{w})",
                                      f"~~{w}~~", f"[{w}](#section-{rnd.randrange(50)})"])

    def sentence(lo, hi):
        s = " ".join(word() for _ in range(rnd.randint(lo, hi)))
        return s[0].upper() + s[1:]

    parts, size_so_far, heading, note = [], 0, 0, 0
    while size_so_far < size:
        kind = rnd.randrange(10)
        if kind == 0:
            heading += 1
            block = f"{'#' * rnd.randint(1, 4)} {sentence(2, 5)} {heading}\n"
        elif kind <= 3:
            lines = []
            for _ in range(rnd.randint(2, 5)):
                s = sentence(5, 14) + "."
                if note < 30 and rnd.randrange(8) == 0:
                    note += 1
                    s += f"[^{note}]"
                lines.append(s)
            block = " ".join(lines) + "\n"
            if note and rnd.randrange(4) == 0:
                block += f"\n[^{note}]: {sentence(3, 8)}.\n"
        elif kind == 4:
            block = "".join(f"- {sentence(3, 9)}\n" + (f"  - {sentence(2, 6)}\n" if rnd.randrange(4) == 0 else "")
                            for _ in range(rnd.randint(2, 6)))
        elif kind == 5:
            block = "".join(f"{i + 1}. {sentence(3, 9)}\n" for i in range(rnd.randint(2, 6)))
        elif kind == 6:
            block = "".join(f"- [{rnd.choice(' x')}] {sentence(2, 7)}\n" for _ in range(rnd.randint(2, 5)))
        elif kind == 7:
            cols = rnd.randint(2, 4)
            block = "| " + " | ".join(rnd.choice(WORDS) for _ in range(cols)) + " |\n"
            block += "|" + "|".join([" :--- ", " :---: ", " ---: ", " --- "][:cols]) + "|\n"
            for _ in range(rnd.randint(2, 6)):
                cells = [rnd.choice(WORDS) for _ in range(cols - 1)] + [str(rnd.randrange(10000))]
                block += "| " + " | ".join(cells) + " |\n"
        elif kind == 8:
            block = f"```{rnd.choice(['cpp', 'python', '', 'json'])}\n"
            for i in range(rnd.randint(3, 10)):
                indent = " " * 2 * rnd.randrange(3)
                block += f"{indent}int {rnd.choice(WORDS)}_{i} = {rnd.randrange(1000)}; // *not emphasis*\n"
            block += "```\n"
        else:
            block = "".join(f"> {sentence(4, 10)}\n" for _ in range(rnd.randint(1, 3)))
        parts.append(block + "\n")
        size_so_far += len(block.encode()) + 1
    parts.append(f"{LAST_WORDS}.\n")
    return "".join(parts)


def utf16_length(text):
    """The text's length as the editor reports it over AT-SPI: in UTF-16 units."""
    return len(text.encode("utf-16-le")) // 2


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- the accessibility bus

class Watcher:
    """Every time a progress bar comes to show or goes, as AT-SPI reports it, kept
    from before the application starts to when it is stopped."""

    def __init__(self, s):
        self.proc = subprocess.Popen([SYSTEM_PYTHON, READER, "--watch"], env=s.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        s.procs.append(self.proc)
        check(self.proc.stdout.readline().strip() == "ready", "the watcher did not start")
        self.events = []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            if line.strip():
                self.events.append(json.loads(line))

    def shown(self, since=0.0):
        """The names of the bars that came to show after `since` (a name may be one
        the bar had a moment before)."""
        return [e["name"] for e in list(self.events)
                if e.get("role") == "progress bar" and e.get("showing") == 1 and e["t"] >= since]

    def wait_shown(self, name):
        """Waits until a bar of that name has come to show."""
        deadline = time.time() + LONG
        while name not in self.shown() and time.time() < deadline:
            time.sleep(0.05)
        check(name in self.shown(), f"no bar {name!r} came to show: {self.events}")

    def showed_since(self, since):
        """Whether a bar showed at any moment after `since`: one came to show, or one
        had come to show before and not gone by then."""
        events = [e for e in list(self.events) if e.get("role") == "progress bar" and "showing" in e]
        before = [e for e in events if e["t"] < since]
        return any(e["showing"] == 1 for e in events if e["t"] >= since) or bool(before and before[-1]["showing"])

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.thread.join(10)
        return list(self.events)


def tree(s, tail=0):
    args = [SYSTEM_PYTHON, READER, "quillory"] + (["--tail", str(tail)] if tail else [])
    r = subprocess.run(args, env=s.env, capture_output=True, text=True, timeout=LONG)
    check(r.returncode == 0, f"the application is not on the accessibility bus ({r.returncode}): {r.stderr[-2000:]}")
    return [json.loads(line) for line in r.stdout.splitlines() if line.strip()]


def wait_tree(s, predicate, what, timeout=LONG, tail=0):
    deadline = time.time() + timeout
    nodes = []
    while time.time() < deadline:
        nodes = tree(s, tail)
        if predicate(nodes):
            return nodes
        time.sleep(0.3)
    dump = "\n".join(f"{n.get('role')} {n.get('name')!r} {n.get('states')} {n.get('chars', '')}"
                     for n in nodes if n.get("role") in ("progress bar", "text", "document frame"))
    raise AssertionError(f"{what}; the tree has:\n{dump[-4000:]}")


def showing(node):
    return "showing" in node.get("states", []) and "visible" in node.get("states", [])


def bars(nodes):
    """The progress bars on screen, by name."""
    return [n["name"] for n in nodes if n.get("role") == "progress bar" and showing(n)]


def editor(nodes):
    """The source editor: the one multi-line text field."""
    found = [n for n in nodes if n.get("role") == "text" and "multi line" in n.get("states", [])]
    check(len(found) == 1, f"not one source editor in the tree: {found}")
    return found[0]


def rendered(nodes):
    found = [n for n in nodes if n.get("role") == "document frame" and n.get("name") == "Rendered document"]
    check(len(found) == 1, f"not one rendered document in the tree: {found}")
    return found[0]


def find_field_showing(nodes):
    return any(n.get("name") == "Find" and n.get("role") in ("text", "entry") and showing(n) for n in nodes)


def keep_shot(s, name):
    path = s.screenshot(name)
    folder = os.environ.get("QUILLORY_E2E_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        shutil.copy(path, os.path.join(folder, name))
    return path


def document_pixels(s, wid, path):
    """The window's pixels below its tool bar, from a screenshot of the screen."""
    out = s.xdo("getwindowgeometry", "--shell", wid)
    g = {k: int(v) for k, v in (line.split("=") for line in out.splitlines() if "=" in line)}
    crop = path + ".crop.png"
    subprocess.run(["convert", path, "-crop", f"{g['WIDTH']}x{g['HEIGHT'] - 80}+{g['X']}+{g['Y'] + 80}",
                    "+repage", crop], env=s.env, check=True)
    return preview_pixels.load(crop, s.env)


def page_text_pixels(s, wid, path):
    """How many pixels in the middle of the window's page are as dark as text on the
    light theme (none on an empty page; the window's edges, the tool bar and a find
    panel at the bottom are left out)."""
    out = s.xdo("getwindowgeometry", "--shell", wid)
    g = {k: int(v) for k, v in (line.split("=") for line in out.splitlines() if "=" in line)}
    crop = path + ".page.png"
    subprocess.run(["convert", path, "-crop",
                    f"{g['WIDTH'] * 8 // 10}x{g['HEIGHT'] - 200}+{g['X'] + g['WIDTH'] // 20}+{g['Y'] + 100}",
                    "+repage", crop], env=s.env, check=True)
    _, _, data = preview_pixels.load(crop, s.env)
    return sum(1 for i in range(0, len(data) - 2, 3) if data[i] + data[i + 1] + data[i + 2] < 240)


TEXT = large_markdown(6_000_000)
SMALL = "# A small note\n\nIt renders at once, with no bar.\n"


def noise_png(side):
    """A square PNG of random colours, stored without compression: about 3 bytes a pixel."""
    rng = random.Random(7)
    raw = b"".join(b"\x00" + rng.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b"")


AFTER_PICTURE = "The paragraph after the picture ends here."
PICTURE = ("# Notes with a picture\n\nSome words before it, long enough to wrap across the window.\n\n"
           "![noise](data:image/png;base64," + base64.b64encode(noise_png(512)).decode() + ")\n\n"
           + AFTER_PICTURE + "\n")


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def open_document(s, name, text):
    """Writes `text` to `name` in the session's folder and opens it from the command
    line with a screen reader's bus up and a watcher on it, so that no bar is missed.
    Returns the file, the watcher and the window."""
    start_accessibility_bus(s)
    doc = os.path.join(s.tmp, name)
    write(doc, text)
    watcher = Watcher(s)
    s.launch([doc])
    wid = s.wait_for_window(f"^Quillory - .*{re.escape(name)}$", timeout=LONG)
    s.activate(wid)
    return doc, watcher, wid


# ---- 1. A large document opened from the command line, light theme.
with Session() as s:
    doc, watcher, wid = open_document(s, "large.md", TEXT)
    original = read(doc)

    # The document is installed (the title names it) and renders; a key pressed while
    # the rendering bar shows is answered before the bar goes: the find field comes to
    # show first (AT-SPI reports both in the order they happen).
    watcher.wait_shown(RENDERING)
    s.key("ctrl+f")
    nodes = wait_tree(s, find_field_showing, "the find field (Ctrl+F) never showed")
    order = [(e["name"], e["showing"]) for e in list(watcher.events) if "showing" in e]
    check(("Find", 1) in order, f"AT-SPI reported no find field coming to show: {order}")
    after_find = order[order.index(("Find", 1)):]
    check(RENDERING in bars(nodes) or (RENDERING, 0) in after_find,
          f"the rendering bar went before the find field showed: {order}")
    keep_shot(s, "large-light-rendering.png")

    # In view mode the source editor holds none of the text.
    check(editor(nodes)["chars"] == 0, f"the editor holds text in view mode: {editor(nodes)}")

    # Rendered to its end, the bar is gone; the editor is still empty.
    nodes = wait_tree(s, lambda ns: not bars(ns) and LAST_WORDS in rendered(ns).get("tail", ""),
                      "the bar did not go, or the rendered view does not reach the document's end", tail=TAIL)
    check(watcher.shown(), f"AT-SPI reported no bar coming to show: {watcher.events}")
    check(editor(nodes)["chars"] == 0, f"the editor holds text in view mode: {editor(nodes)}")

    # Ctrl+E fills the editor with the whole text; Ctrl+E goes back (and closes the find panel).
    s.key("ctrl+e")
    nodes = wait_tree(s, lambda ns: editor(ns)["chars"] == utf16_length(TEXT),
                      f"the editor never held the whole text ({utf16_length(TEXT)} characters)")
    check(not bars(nodes), f"a bar shows in edit mode with nothing to do: {bars(nodes)}")
    s.key("ctrl+e")
    wait_tree(s, lambda ns: showing(rendered(ns)) and not find_field_showing(ns) and not bars(ns),
              "Ctrl+E did not return to view mode, or the view did not settle there")

    # Read on a few pages, then to edit mode and back: the view is as it was left,
    # and not rendered again.
    for _ in range(3):
        s.key("Next")
    time.sleep(1.5)
    before = document_pixels(s, wid, keep_shot(s, "view-before.png"))
    round_trip = time.time()
    s.key("ctrl+e")
    wait_tree(s, lambda ns: showing(editor(ns)), "Ctrl+E did not go to edit mode")
    s.key("ctrl+e")
    wait_tree(s, lambda ns: showing(rendered(ns)), "Ctrl+E did not return to view mode")
    time.sleep(2.0)
    after = document_pixels(s, wid, keep_shot(s, "view-after.png"))
    check(not watcher.showed_since(round_trip), f"back in view mode the document was rendered again: {watcher.events}")
    check(before == after, "back in view mode the rendered view is not as it was left")

    # Halfway down the scroll bar at once, as a drag of its thumb: the view lays out
    # only a few screens ahead of the reader, so the place shows once the layout has
    # got there, and the window answers meanwhile.
    r = subprocess.run([SYSTEM_PYTHON, READER, "quillory", "--scroll", "0.5"], env=s.env, capture_output=True,
                       text=True, timeout=LONG)
    check(r.returncode == 0, f"no scroll bar to move ({r.returncode}): {r.stderr[-1000:]} "
                             f"{[n for n in tree(s) if n.get('role') == 'scroll bar']}")
    s.key("ctrl+f")
    wait_tree(s, find_field_showing, "the find field (Ctrl+F) never showed after the jump")
    s.wait_until(lambda: page_text_pixels(s, wid, keep_shot(s, "jumped.png")) > 500, timeout=LONG,
                 what="the place halfway down is never drawn")
    wait_tree(s, lambda ns: not bars(ns), "the rendering bar did not go after the jump")

    # The editor holds the whole text: Ctrl+End reaches its very end.
    s.key("ctrl+e")
    s.key("ctrl+End")
    s.type("zqmarker")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc) == original + b"zqmarker", timeout=LONG,
                 what=f"the saved file to end in the marker; it ends in {read(doc)[-60:]!r}")

    # Back in view mode the edit is rendered, to the end.
    s.key("ctrl+e")
    wait_tree(s, lambda ns: not bars(ns) and re.search(LAST_WORDS + r"\.\s+zqmarker", rendered(ns).get("tail", "")),
              "the rendered view does not show the marker after the closing paragraph", tail=TAIL)
    s.key("ctrl+q")
    check(s.wait_exit(60) == 0, "exit code")
    watcher.stop()

# ---- 2. Dark theme: the bar over a dark window; Ctrl+E, Ctrl+End and letters
# pressed at once, while the text is still filled in, act on the whole text.
with Session() as s:
    os.makedirs(os.path.join(s.home, ".quillory"))
    with open(os.path.join(s.home, ".quillory", "quillory.json"), "w") as f:
        f.write('{"theme":"dark"}')
    doc, watcher, _ = open_document(s, "large.md", TEXT)
    original = read(doc)
    watcher.wait_shown(RENDERING)
    keep_shot(s, "large-dark-rendering.png")
    s.key("ctrl+e")
    s.key("ctrl+End")
    s.type("tail")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc) == original + b"tail", timeout=LONG,
                 what=f"the saved file to end in the keys typed during the fill; it ends in {read(doc)[-60:]!r}")
    s.key("ctrl+q")
    check(s.wait_exit(60) == 0, "exit code")

# ---- 3. A small document never shows the bar: opening, rendering, mode changes, edits.
with Session() as s:
    doc, watcher, _ = open_document(s, "small.md", SMALL)
    wait_tree(s, lambda ns: "renders at once" in rendered(ns).get("tail", ""), "the small document was not rendered",
              tail=100)
    s.key("ctrl+e")
    s.key("ctrl+End")
    s.type("More words.")
    time.sleep(1.0)
    s.key("ctrl+e")
    wait_tree(s, lambda ns: "More words" in rendered(ns).get("tail", ""), "the edit was not rendered", tail=100)
    time.sleep(1.0)
    check(watcher.shown() == [], f"a small document showed a progress bar: {watcher.events}")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc) == (SMALL + "More words.").encode(), timeout=30, what="the small document saved")
    s.key("ctrl+q")
    check(s.wait_exit(60) == 0, "exit code")
    watcher.stop()

# ---- 4. A picture given inline, 1 MB of base64 on one line: no place to cut an opening
# part before it, so the view shows the document once it is built; in the editor the
# line has no place to break a row at a word. Both show it, and an edit at the end
# saves the picture's bytes unchanged.
with Session() as s:
    doc, watcher, wid = open_document(s, "picture.md", PICTURE)
    wait_tree(s, lambda ns: AFTER_PICTURE in rendered(ns).get("tail", ""), "the document with a picture was not rendered",
              tail=100)
    keep_shot(s, "picture-view.png")
    s.key("ctrl+e")
    s.key("ctrl+End")
    s.type("More words.")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc) == (PICTURE + "More words.").encode(), timeout=LONG,
                 what="the document with a picture saved with the words typed at its end")
    keep_shot(s, "picture-edit.png")
    # The editor holds the picture's line in pieces, but counts it as one line: the
    # caret is on line 8, and Ctrl+G 7 goes to the line after the picture.
    wait_tree(s, lambda ns: any(n.get("name") == "Line: 8, Col: 12" for n in ns),
              f"the status bar does not show line 8 after the picture: "
              f"{[n.get('name') for n in tree(s) if str(n.get('name', '')).startswith('Line')]}")
    s.go_to_line(7)
    s.type("Z")
    s.key("ctrl+s")
    s.wait_until(lambda: read(doc) == (PICTURE.replace(AFTER_PICTURE, "Z" + AFTER_PICTURE) + "More words.").encode(),
                 timeout=LONG, what="the letter typed on line 7 saved before the paragraph after the picture")
    s.key("ctrl+q")
    check(s.wait_exit(60) == 0, "exit code")
    watcher.stop()

# ---- 5. Code far down a long document is coloured when the reader gets there (the
# parse of a long text leaves the colours to the view): after a jump halfway down,
# the place shows its code in colour.
CODE = "".join(f"## Part {i}\n\nSome words of part {i}.\n\n```cpp\n// note {i}\nint value_{i} = {i};\n```\n\n"
               for i in range(5000))
TYPE_COLOUR = (0x95, 0x38, 0x00)  # "int", the light theme's colour of a type
with Session() as s:
    doc, watcher, wid = open_document(s, "code.md", CODE)
    wait_tree(s, lambda ns: not bars(ns) and "value_" in rendered(ns).get("tail", ""),
              "the long document of code was not rendered", tail=100)
    r = subprocess.run([SYSTEM_PYTHON, READER, "quillory", "--scroll", "0.5"], env=s.env, capture_output=True,
                       text=True, timeout=LONG)
    check(r.returncode == 0, f"no scroll bar to move ({r.returncode}): {r.stderr[-1000:]}")
    s.wait_until(lambda: len(preview_pixels.find(document_pixels(s, wid, keep_shot(s, "code-jumped.png")),
                                                 TYPE_COLOUR, tolerance=12)) > 20,
                 timeout=LONG, what="the code halfway down is never shown in colour")
    s.key("ctrl+q")
    check(s.wait_exit(60) == 0, "exit code")
    watcher.stop()
print("ok")
