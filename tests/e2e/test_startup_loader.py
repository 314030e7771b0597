# SPDX-License-Identifier: MIT
"""Started through the dynamic loader by hand, the app is the app: its window shows
and a program named on its command line never runs."""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check, skip  # noqa: E402


def interpreter_of(binary):
    """The ELF interpreter a dynamically linked 64-bit program names (PT_INTERP)."""
    with open(binary, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return None
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    for i in range(phnum):
        base = phoff + i * phentsize
        kind, = struct.unpack_from("<I", data, base)
        if kind == 3:  # PT_INTERP
            offset, = struct.unpack_from("<Q", data, base + 8)
            size, = struct.unpack_from("<Q", data, base + 32)
            return data[offset:offset + size].rstrip(b"\0").decode()
    return None


with Session() as s:
    loader = interpreter_of(s.binary)
    if not loader or not os.path.exists(loader):
        skip("the binary names no ELF interpreter")

    r = subprocess.run([loader, s.binary, "--version"], capture_output=True, text=True, env=s.env, timeout=10)
    check(r.returncode == 0 and r.stdout.startswith("quillory "), f"--version through the loader: {r}")

    # A program as the file: a shell, which runs what it reads on its input. Should
    # the loader ever be started again with the app's arguments, it would run this
    # program, and the marker would appear.
    program = os.path.join(s.tmp, "tool")
    shutil.copy("/bin/sh", program)
    os.chmod(program, 0o755)
    marker = os.path.join(s.tmp, "ran")
    commands = os.path.join(s.tmp, "commands")
    with open(commands, "w") as f:
        f.write(f"touch '{marker}'\n")
    s.stderr_path = os.path.join(s.tmp, "app.stderr")
    with open(commands) as stdin:
        s.app = subprocess.Popen([loader, s.binary, program], env=s.env, cwd=s.tmp, stdin=stdin,
                                 stdout=subprocess.DEVNULL, stderr=open(s.stderr_path, "w"))
    wid = s.wait_for_window("^Quillory$")
    pid = int(s.xdo("getwindowpid", wid).strip())
    check(pid == s.app.pid, f"window of process {pid}, started {s.app.pid}")
    check(not os.path.exists(marker), "the program named on the command line ran")
print("ok")
