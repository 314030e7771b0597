# SPDX-License-Identifier: MIT
"""Print to file through the real print dialog: F12 in view mode gives the rendered
PDF, in edit mode the source listing, written exactly as the headless export
writes it; Escape cancels without a word."""
import glob
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

DOC = """# Dialog Heading

Some <b> & "text" here.

5. five
6. six
"""


def pdf_tool(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=30).stdout


def print_to_file(s, wid):
    """F12, then the dialog's Print; returns the PDF the dialog wrote to its suggested file."""
    for old in glob.glob(os.path.join(s.home, "*.pdf")):
        os.remove(old)
    s.activate(wid)
    s.key("F12")
    dialog = s.wait_for_window("^Print", timeout=20)
    s.activate(dialog)
    time.sleep(0.5)
    s.key("Return")
    s.wait_until(lambda: not s.window_ids("^Print"), timeout=10, what="the print dialog to close")
    pdfs = s.wait_until(lambda: glob.glob(os.path.join(s.home, "*.pdf")), timeout=10, what="the printed file")
    check(len(pdfs) == 1, f"{pdfs}")
    return pdfs[0]


def export(s, doc, *extra):
    out = os.path.join(s.tmp, "export.pdf")
    r = subprocess.run([s.binary, "--export-pdf", out, *extra, doc], capture_output=True, text=True,
                       env=s.env, timeout=60)
    check(r.returncode == 0, f"export: {r}")
    return out


def font_list(path):
    # Name, type, encoding and the emb/sub/uni flags; object numbers vary by run.
    return sorted(" ".join(line.split()[:-2]) for line in pdf_tool("pdffonts", path).splitlines()[2:])


def same_document(printed, exported):
    # The writer stamps the time and numbers its font objects in a different order
    # from run to run, so the two are compared by what they hold; anything that
    # re-rendered the PDF would change its producer, its fonts and its size.
    size_a, size_b = os.path.getsize(printed), os.path.getsize(exported)
    check(abs(size_a - size_b) <= 16, f"sizes differ: {size_a} vs {size_b}")
    check(pdf_tool("pdftotext", printed, "-") == pdf_tool("pdftotext", exported, "-"), "texts differ")
    check(font_list(printed) == font_list(exported), f"fonts differ: {font_list(printed)} {font_list(exported)}")
    info = pdf_tool("pdfinfo", printed)
    check("Producer:        Qt" in info and "Creator:         Quillory" in info, f"not the application's own PDF:\n{info}")
    check("Page size:       612 x 792 pts (letter)" in info, info)


with Session() as s:
    # No printers at all: the dialog offers only printing to a PDF file.
    s.env["CUPS_SERVER"] = os.path.join(s.tmp, "no-cups.sock")
    doc = os.path.join(s.tmp, "dialog.md")
    with open(doc, "w", encoding="utf-8") as f:
        f.write(DOC)
    s.launch([doc])
    wid = s.wait_for_window("dialog\\.md")
    time.sleep(0.5)

    # View mode: the rendered document.
    printed = print_to_file(s, wid)
    text = pdf_tool("pdftotext", printed, "-")
    check("Dialog Heading" in text and "# Dialog" not in text and "1." in text and "5." not in text, text)
    check(re.search(r"^Title:\s+dialog\.md$", pdf_tool("pdfinfo", printed), re.M), "title")
    same_document(printed, export(s, doc))

    # Edit mode: the source listing.
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(0.5)
    printed = print_to_file(s, wid)
    text = pdf_tool("pdftotext", printed, "-")
    check("# Dialog Heading" in text and "5. five" in text, text)
    same_document(printed, export(s, doc, "--source"))

    # Cancel: nothing is written, no error appears, the window stays usable.
    for old in glob.glob(os.path.join(s.home, "*.pdf")):
        os.remove(old)
    s.activate(wid)
    s.key("F12")
    dialog = s.wait_for_window("^Print", timeout=20)
    s.activate(dialog)
    s.key("Escape")
    s.wait_until(lambda: not s.window_ids("^Print"), timeout=10, what="the print dialog to close")
    time.sleep(0.5)
    check(not glob.glob(os.path.join(s.home, "*.pdf")), "cancel wrote a file")
    check(not s.window_ids("^Error"), "cancel showed an error")
    check(s.app.poll() is None, "the application quit")
print("ok")
