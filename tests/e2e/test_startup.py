"""Start-up: default size and title, the stored size and theme, --help/--version."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    r = subprocess.run([s.binary, "--help"], capture_output=True, text=True, env=s.env, timeout=10)
    check(r.returncode == 0 and "Usage: quillory" in r.stdout, f"--help: {r}")
    r = subprocess.run([s.binary, "--version"], capture_output=True, text=True, env=s.env, timeout=10)
    check(r.returncode == 0 and r.stdout.startswith("quillory "), f"--version: {r}")

    # No settings: 1024 x 576, title "Quillory".
    s.launch()
    wid = s.wait_for_window("^Quillory$")
    check(s.title(wid) == "Quillory", "title")
    check(s.geometry(wid) == (1024, 576), f"default size, got {s.geometry(wid)}")
    s.app.kill()
    s.app.wait()

    # A stored size is applied before the window shows; resizing stores the new one.
    os.makedirs(os.path.join(s.home, ".quillory"), exist_ok=True)
    with open(os.path.join(s.home, ".quillory", "quillory.json"), "w") as f:
        f.write('{"theme":"dark","window":{"width":800.0,"height":600.0}}')
    s.launch()
    wid = s.wait_for_window("^Quillory$")
    check(s.geometry(wid) == (800, 600), f"stored size, got {s.geometry(wid)}")
    s.xdo("windowsize", wid, "900", "650")
    s.wait_until(lambda: s.settings() == b'{"theme":"dark","window":{"width":900.0,"height":650.0}}',
                 timeout=5, what=f"the new size in the settings, have {s.settings()}")
    s.app.kill()
    s.app.wait()
print("ok")
