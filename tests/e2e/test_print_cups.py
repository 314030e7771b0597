# SPDX-License-Identifier: MIT
"""Printing for real: F12, the system print dialog's Print, a CUPS-PDF printer on a
private cupsd; the PDF the printer wrote is checked as a reader sees it."""
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

DOC = """# Printed Heading

A paragraph with \\<angle> & "quotes" and **bold** text.

5. five
6. six

```
mono code line
```
"""

CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
# CUPS-PDF reads its settings only from here; each queue may have its own file.
CUPS_PDF_CONF_DIR = "/etc/cups"


class PrivateCups:
    """A cupsd of our own: private configuration, spool and socket, ended by its pid."""

    def __init__(self, root):
        self.root = root
        self.socket = os.path.join(root, "cups.sock")
        self.proc = None
        self.queue_confs = []

    def start(self):
        for d in ["spool", "tmp", "state", "cache", "out"]:
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        for d in ["tmp", "out"]:
            os.chmod(os.path.join(self.root, d), 0o1777)
        os.chmod(self.root, 0o755)
        with open(os.path.join(self.root, "cupsd.conf"), "w") as f:
            f.write(f"""Listen {self.socket}
LogLevel debug
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
""")
        with open(os.path.join(self.root, "cups-files.conf"), "w") as f:
            f.write(f"""ServerRoot {self.root}
RequestRoot {self.root}/spool
TempDir {self.root}/tmp
StateDir {self.root}/state
CacheDir {self.root}/cache
ErrorLog {self.root}/error_log
AccessLog {self.root}/access_log
PageLog {self.root}/page_log
Printcap {self.root}/printcap
SystemGroup root
""")
        self.proc = subprocess.Popen(["cupsd", "-f", "-c", os.path.join(self.root, "cupsd.conf"),
                                      "-s", os.path.join(self.root, "cups-files.conf")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 15
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError("cupsd exited:\n" + self.log())
            if os.path.exists(self.socket):
                try:
                    with socket.socket(socket.AF_UNIX) as sock:
                        sock.connect(self.socket)
                    return
                except OSError:
                    pass
            time.sleep(0.1)
        raise AssertionError("cupsd did not listen:\n" + self.log())

    def env(self):
        return dict(CUPS_SERVER=self.socket)

    def lpadmin(self, *args):
        r = subprocess.run(["lpadmin", "-h", self.socket, *args], capture_output=True, text=True, timeout=30)
        check(r.returncode == 0, f"lpadmin {args}: {r.stderr}")

    def add_pdf_printer(self, name, out_dir):
        # The file is chosen by the device URI's name: cups-pdf:/NAME reads cups-pdf-NAME.conf.
        conf = os.path.join(CUPS_PDF_CONF_DIR, f"cups-pdf-{name}.conf")
        with open(conf, "w") as f:
            f.write(f"Out {out_dir}\nAnonDirName {out_dir}\nLog {self.root}\n")
        self.queue_confs.append(conf)
        # pdftocairo keeps the text and the TrueType fonts of the job searchable.
        self.lpadmin("-p", name, "-E", "-v", f"cups-pdf:/{name}", "-P", CUPS_PDF_PPD,
                     "-o", "pdftops-renderer-default=pdftocairo")
        self.lpadmin("-d", name)

    def log(self):
        try:
            with open(os.path.join(self.root, "error_log")) as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for conf in self.queue_confs:
            try:
                os.remove(conf)
            except OSError:
                pass


def pdf_tool(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=30).stdout


if os.geteuid() != 0:
    print("skipped: CUPS-PDF runs only under a cupsd started as root")
    sys.exit(77)
for tool in ["cupsd", "lpadmin"]:
    check(shutil.which(tool), f"{tool} is not installed (scripts/deps.sh test)")
check(os.path.exists(CUPS_PDF_PPD), "printer-driver-cups-pdf is not installed")

with Session() as s:
    # The filters run as the unprivileged "lp" user: the printing folders must be
    # reachable for it, unlike the session's private folder.
    cups_root = tempfile.mkdtemp(prefix="quillory-cups-")
    cups = PrivateCups(cups_root)
    try:
        cups.start()
        out_dir = os.path.join(cups_root, "out")
        queue = f"QuilloryE2E{os.getpid()}"
        cups.add_pdf_printer(queue, out_dir)
        # The printer's own paper is A4: the job still comes out on US Letter.
        cups.lpadmin("-p", queue, "-o", "PageSize=A4")
        s.env.update(cups.env())

        doc = os.path.join(s.tmp, "report.md")
        with open(doc, "w", encoding="utf-8") as f:
            f.write(DOC)
        s.launch([doc])
        wid = s.wait_for_window("^Quillory")
        s.activate(wid)
        time.sleep(0.5)
        s.key("F12")
        dialog = s.wait_for_window("^Print$", timeout=20)
        s.activate(dialog)
        time.sleep(0.5)
        s.key("Return")  # the dialog's default button, Print
        s.wait_until(lambda: not s.window_ids("^Print$"), timeout=10, what="the print dialog to close")

        pdfs = s.wait_until(lambda: glob.glob(os.path.join(out_dir, "*.pdf")), timeout=60,
                            what="the PDF from CUPS-PDF\n" + cups.log())
        time.sleep(1)  # the printer writes, then closes
        out = pdfs[0]
        info = pdf_tool("pdfinfo", out)
        check("Page size:       612 x 792 pts (letter)" in info, info)
        title = re.search(r"^Title:\s+(.*)$", info, re.M)
        check(title and "report.md" in title.group(1), info)
        text = pdf_tool("pdftotext", out, "-")
        for piece in ["Printed Heading", 'A paragraph with <angle> & "quotes" and bold text.', "1.", "five",
                      "2.", "six", "mono code line"]:
            check(piece in text, f"{piece!r} missing from the printed PDF:\n{text}")
        check("# Printed" not in text and "5." not in text, text)
        fonts = pdf_tool("pdffonts", out)
        for name in ["DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono"]:
            check(re.search(r"\+" + re.escape(name) + r"\s+TrueType\s+\S+\s+yes", fonts),
                  f"{name} not embedded:\n{fonts}")
        check(s.app.poll() is None, "the application quit")
    except BaseException:
        print(f"printing files kept in {cups_root}", file=sys.stderr)
        raise
    else:
        shutil.rmtree(cups_root, ignore_errors=True)
    finally:
        cups.stop()
print("ok")
