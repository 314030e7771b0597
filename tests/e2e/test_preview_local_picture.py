# SPDX-License-Identifier: MIT
"""A large picture beside the document shows in the view (decoded aside, the window
answering meanwhile); after an edit it shows again, and once the file on disk is
replaced the new picture shows."""
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402

RED = (200, 30, 30)
BLUE = (30, 60, 200)


def write_png(path, width, height, rgb):
    """A plain RGB picture of one colour, written by hand."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgb) * width
    with open(path + ".part", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))
    os.replace(path + ".part", path)


def shows(s, colour):
    shot = px.load(s.screenshot("shot.png"), s.env)
    return len(px.find(shot, colour, tolerance=12)) > 5000


with Session() as s:
    picture = os.path.join(s.tmp, "photo.png")
    write_png(picture, 4000, 3000, RED)
    doc = os.path.join(s.tmp, "photo.md")
    with open(doc, "w") as f:
        f.write("# A photo\n\n" + "![photo](photo.png)\n\n" * 3 + "After the photos.\n")
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - .*photo\\.md$")
    s.activate(wid)
    s.wait_until(lambda: shows(s, RED), timeout=30, what="the picture in the view")

    # Edit, then view again: the picture is there.
    s.key("ctrl+e")
    time.sleep(0.5)
    s.key("ctrl+End")
    s.type(" More.")
    s.key("ctrl+e")
    s.wait_until(lambda: shows(s, RED), timeout=30, what="the picture after an edit")

    # The file is replaced on disk: the next rebuild shows the new picture.
    write_png(picture, 4000, 3000, BLUE)
    s.key("ctrl+e")
    time.sleep(0.5)
    s.type("!")
    s.key("ctrl+e")
    s.wait_until(lambda: shows(s, BLUE), timeout=30, what="the replaced picture")
    check(not shows(s, RED), "the old picture still shows")
    check(s.app.poll() is None, f"the application ended:\n{s.app_stderr()}")
print("ok")
