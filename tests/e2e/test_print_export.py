# SPDX-License-Identifier: MIT
"""Headless export: --export-pdf writes the printout without a window, or fails with a reason."""
import os
import re
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

DOC = """# Export Title

Text with \\<angle> & "quotes" and a [link](https://example.com/hidden).

5. five
6. six

![a cat](cat.png)

```
code & <b>
```
"""


def run(s, *args):
    env = dict(s.env)
    env.pop("DISPLAY", None)  # no display: the export must not need one
    return subprocess.run([s.binary, *args], capture_output=True, text=True, env=env, timeout=60)


def pdf_tool(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=30).stdout


def write_png(path, width, height, rgb):
    """A plain RGB picture of one colour, written by hand."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


with Session() as s:
    r = run(s, "--help")
    check(r.returncode == 0 and "--export-pdf OUT.pdf [--source] IN.md" in r.stdout, f"--help: {r.stdout}")

    doc = os.path.join(s.tmp, "notes.md")
    with open(doc, "w", encoding="utf-8") as f:
        f.write(DOC)

    # Rendered by default.
    out = os.path.join(s.tmp, "rendered.pdf")
    r = run(s, "--export-pdf", out, doc)
    check(r.returncode == 0, f"export failed: {r}")
    check(r.stderr == "", f"stderr not empty: {r.stderr!r}")
    info = pdf_tool("pdfinfo", out)
    check("Page size:       612 x 792 pts (letter)" in info, info)
    check(re.search(r"^Title:\s+notes\.md$", info, re.M), info)
    text = pdf_tool("pdftotext", out, "-")
    for piece in ["Export Title", 'Text with <angle> & "quotes" and a link.', "1.", "five", "2.", "six",
                  "[image: a cat]", "code & <b>"]:
        check(piece in text, f"{piece!r} missing from:\n{text}")
    check("# Export" not in text and "example.com" not in text and "5." not in text, text)
    fonts = pdf_tool("pdffonts", out)
    for name in ["DejaVuSans ", "DejaVuSans-Bold ", "DejaVuSansMono "]:
        check(re.search(re.escape(name) + r"\s*CID TrueType\s+Identity-H\s+yes", fonts), fonts)

    # Pictures beside the document are embedded, found relative to IN.md; a picture
    # on the web keeps its description.
    os.makedirs(os.path.join(s.tmp, "pics"))
    write_png(os.path.join(s.tmp, "pics", "dot.png"), 60, 40, (200, 30, 30))
    pictured = os.path.join(s.tmp, "pictured.md")
    with open(pictured, "w", encoding="utf-8") as f:
        f.write("Before\n\n![a dot](pics/dot.png)\n\nAfter ![remote](https://example.com/r.png)\n")
    out_pic = os.path.join(s.tmp, "pictured.pdf")
    r = subprocess.run([s.binary, "--export-pdf", out_pic, "pictured.md"], capture_output=True, text=True,
                       env={k: v for k, v in s.env.items() if k != "DISPLAY"}, timeout=60, cwd=s.tmp)
    check(r.returncode == 0, f"pictured export failed: {r}")
    images = [line for line in pdf_tool("pdfimages", "-list", out_pic).splitlines()[2:] if " smask " not in line]
    check(len(images) == 1 and re.search(r"\b60\s+40\b", images[0]), f"pictures: {images}")
    text = pdf_tool("pdftotext", out_pic, "-")
    check("Before" in text and "After" in text and "[image: remote]" in text and "[image: a dot]" not in text,
          text)

    # The source listing with --source.
    out_src = os.path.join(s.tmp, "source.pdf")
    r = run(s, "--export-pdf", out_src, "--source", doc)
    check(r.returncode == 0, f"source export failed: {r}")
    text = pdf_tool("pdftotext", out_src, "-")
    check("# Export Title" in text and "5. five" in text and "[link](https://example.com/hidden)" in text, text)
    check("DejaVuSansMono" in pdf_tool("pdffonts", out_src), "mono font")

    # Failures: non-zero, the reason on stderr, nothing written.
    missing = os.path.join(s.tmp, "missing.md")
    out_bad = os.path.join(s.tmp, "never.pdf")
    r = run(s, "--export-pdf", out_bad, missing)
    check(r.returncode != 0 and r.stderr.startswith("Unable to export: ") and "missing.md" in r.stderr, f"{r}")
    check(not os.path.exists(out_bad), "a PDF was written for a missing input")
    r = run(s, "--export-pdf", os.path.join(s.tmp, "no", "such", "dir", "x.pdf"), doc)
    check(r.returncode != 0 and r.stderr.startswith("Unable to export: "), f"{r}")
    r = run(s, "--export-pdf", out_bad)
    check(r.returncode != 0 and "Usage: quillory --export-pdf" in r.stderr, f"{r}")
print("ok")
