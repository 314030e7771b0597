# SPDX-License-Identifier: MIT
"""Headless export of a long document whose code makes the colouring's regular
expressions backtrack (a string that never closes, every quote escaped): the
export finishes, with every line of that code in the printout, plain."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

LANGUAGES = ["python", "perl", "ruby", "lua"]


def hostile(escapes):
    return 'return "' + '\\"' * escapes


with Session() as s:
    doc = os.path.join(s.tmp, "code.md")
    parts = ["# Code that backtracks\n\n"]
    for language in LANGUAGES:
        parts.append(f"```{language}\n{hostile(1200)}\n```\n\n")
        parts.append(f"```{language}\n" + f"{hostile(240)}\n" * 200 + "```\n\n")
        parts.append(f"```{language}\nx = \"ordinary {language}\"\n```\n\n")
    # Past the size from which the view colours code as it shows it.
    parts += [f"A paragraph of filler words, number {i}, to make the text long.\n\n" for i in range(5000)]
    parts.append("The end.\n")
    with open(doc, "w", encoding="utf-8") as f:
        f.write("".join(parts))
    check(os.path.getsize(doc) > 256 * 1024, "the document is not long enough")

    out = os.path.join(s.tmp, "code.pdf")
    env = {k: v for k, v in s.env.items() if k != "DISPLAY"}
    try:
        # Generous: the point is that it ends, not how fast (it took minutes before).
        r = subprocess.run([s.binary, "--export-pdf", out, doc], capture_output=True, text=True, env=env,
                           timeout=120)
    except subprocess.TimeoutExpired:
        check(False, "the export had not finished after 120 s")
    check(r.returncode == 0, f"export failed: {r}")
    text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True, timeout=60).stdout
    for language in LANGUAGES:
        check(f'x = "ordinary {language}"' in text, f"the ordinary {language} code is missing")
    check("The end." in text, "the end of the document is missing")
    # Each of its lines, wrapped after its first word.
    check(text.count("return") >= 4 * 201, "lines of the hostile code are missing")
print("ok")
