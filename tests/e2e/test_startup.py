# SPDX-License-Identifier: MIT
"""Start-up: default size and title, the stored size and theme, --help/--version."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    r = subprocess.run([s.binary, "--help"], capture_output=True, text=True, env=s.env, timeout=10)
    check(r.returncode == 0 and "Usage: quillory" in r.stdout, f"--help: {r}")
    r = subprocess.run([s.binary, "--version"], capture_output=True, text=True, env=s.env, timeout=10)
    # The version the About box shows.
    check(r.returncode == 0 and r.stdout == "quillory 1.5.0\n", f"--version: {r}")

    # No settings: 1024 x 576, title "Quillory".
    # Where the system gives huge pages only on request, the app starts itself again
    # asking for them: the same process, under its own name, with the user's own
    # allocator settings kept.
    s.env["GLIBC_TUNABLES"] = "glibc.malloc.tcache_count=7"
    s.launch()
    wid = s.wait_for_window("^Quillory$")
    check(s.title(wid) == "Quillory", "title")
    check(s.geometry(wid) == (1024, 576), f"default size, got {s.geometry(wid)}")
    pid = int(s.xdo("getwindowpid", wid).strip())
    check(pid == s.app.pid, f"window of process {pid}, started {s.app.pid}")
    with open(f"/proc/{pid}/comm") as f:
        check(f.read().strip() == "quillory", "process name")
    with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
        on_request = "[madvise]" in f.read()
    # What the process was started with the second time (the loader may have
    # rewritten the settings' own variable in place): the user's settings, kept to be
    # put back for the programs the app starts.
    with open(f"/proc/{pid}/environ", "rb") as f:
        environ = f.read().split(b"\0")
    kept = [v for v in environ if v.startswith(b"QUILLORY_TUNABLES_BEFORE=")]
    check(kept == ([b"QUILLORY_TUNABLES_BEFORE=glibc.malloc.tcache_count=7"] if on_request else []),
          f"started again: {kept}")
    del s.env["GLIBC_TUNABLES"]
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

    # A stored size the screen cannot hold opens clamped to the screen; closing
    # without a resize leaves the file as it was.
    for stored, expected in [('{"width":99999.0,"height":700.0}', (1600, 700)),
                             ('{"width":1e308,"height":1e308}', (1600, 1000)),
                             ('{"width":3.0,"height":2.0}', (320, 240))]:
        content = ('{"theme":"light","window":' + stored + '}').encode()
        with open(os.path.join(s.home, ".quillory", "quillory.json"), "wb") as f:
            f.write(content)
        s.launch()
        wid = s.wait_for_window("^Quillory$")
        time.sleep(1.0)  # past the 400 ms the size memory waits after a resize
        width, height = s.geometry(wid)
        check(width <= expected[0] and height <= expected[1] and width >= min(expected[0], 320)
              and height >= min(expected[1], 240), f"stored {stored}: window {width} x {height}")
        s.activate(wid)
        s.key("alt+F4")
        code = s.wait_exit(10)
        check(code == 0, f"exit code {code}")
        check(s.settings() == content, f"stored {stored}: settings after close {s.settings()}")
print("ok")
