# SPDX-License-Identifier: MIT
"""Documents, run as an ordinary user: a file the user may write, inside a folder the user may
not write, is saved byte for byte with Ctrl+S and from the unsaved-changes question, in place
(same file, mode, owner and group); a file that is itself read-only gives the error dialog and
stays as it was."""
import os
import pwd
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

with Session() as s:
    # The tests may run as root, whom no permission bit stops: the application then runs as
    # "nobody", and everything it needs is made reachable for that user.
    if os.geteuid() == 0:
        user = pwd.getpwnam("nobody")
        uid, gid = user.pw_uid, user.pw_gid
        prefix = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"]
    else:
        uid, gid = os.geteuid(), os.getegid()
        prefix = []
    os.chmod(s.tmp, 0o711)
    env = dict(s.env)
    for name in ["userhome", "runtime"]:
        path = os.path.join(s.tmp, name)
        os.mkdir(path, 0o700)
        os.chown(path, uid, gid)
    env["HOME"] = os.path.join(s.tmp, "userhome")
    env["XDG_RUNTIME_DIR"] = os.path.join(s.tmp, "runtime")

    shared = os.path.join(s.tmp, "shared")
    os.mkdir(shared)
    doc = os.path.join(shared, "notes.md")
    locked = os.path.join(shared, "locked.md")
    for path, mode in [(doc, 0o640), (locked, 0o440)]:
        with open(path, "wb") as f:
            f.write(b"First line.\n")
        os.chown(path, uid, gid)
        os.chmod(path, mode)
    os.chmod(shared, 0o555)  # owned by root, or by the user without write permission

    def launch(path):
        s.stderr_path = os.path.join(s.tmp, "app.stderr")
        s.app = subprocess.Popen([*prefix, os.path.abspath(s.binary), path], env=env, cwd=shared,
                                 stdout=subprocess.DEVNULL, stderr=open(s.stderr_path, "w"))
        wid = s.wait_for_window("^Quillory - ", timeout=40)
        s.activate(wid)
        s.key("ctrl+e")      # edit mode, caret at the start of the document
        time.sleep(1.0)
        return wid

    def content(path):
        with open(path, "rb") as f:
            return f.read()

    before = os.stat(doc)
    wid = launch(doc)
    with open(f"/proc/{s.app.pid}/status") as f:
        uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
    check(uids == [str(uid)] * 4, f"the application runs as {uids}, not as {uid}")
    s.type("Hello ")
    s.key("ctrl+s")
    expected = b"Hello First line.\n"
    s.wait_until(lambda: content(doc) == expected or s.window_ids("^Error$"), timeout=15,
                 what="the save")
    check(not s.window_ids("^Error$"), "Ctrl+S showed an error")
    check(content(doc) == expected, f"saved {content(doc)!r}")
    time.sleep(1.5)
    check(not s.window_ids("^File Changed on Disk$"), "the window took its own save for another program's")

    # The save inside the unsaved-changes question takes the same road.
    s.activate(wid)
    s.type("again ")
    s.key("ctrl+q")
    question = s.wait_for_window("^Unsaved Changes$", timeout=15)
    s.activate(question)
    time.sleep(1.0)          # a question takes no keys for its first moments on screen
    s.key("Tab")             # from Cancel round to Save
    s.key("space")
    expected = b"Hello again First line.\n"
    s.wait_until(lambda: content(doc) == expected or s.window_ids("^Error$"), timeout=15,
                 what="the save from the question")
    check(not s.window_ids("^Error$"), "Save in the question showed an error")
    check(content(doc) == expected, f"saved {content(doc)!r}")
    s.activate(wid)
    s.key("ctrl+q")
    code = s.wait_exit(30)
    check(code == 0, f"exit code {code}")

    after = os.stat(doc)
    check(after.st_ino == before.st_ino, "the file was replaced, not written in place")
    check((stat.S_IMODE(after.st_mode), after.st_uid, after.st_gid) == (0o640, uid, gid),
          f"mode, owner or group changed: {oct(after.st_mode)} {after.st_uid}:{after.st_gid}")
    check(sorted(os.listdir(shared)) == ["locked.md", "notes.md"], f"folder now {os.listdir(shared)}")

    # A read-only file is refused with the error dialog and left alone.
    launch(locked)
    s.type("never ")
    s.key("ctrl+s")
    s.wait_for_window("^Error$", timeout=15)
    check(content(locked) == b"First line.\n", f"the read-only file changed: {content(locked)!r}")
    s.app.kill()
    s.app.wait()
    check(sorted(os.listdir(shared)) == ["locked.md", "notes.md"], f"folder now {os.listdir(shared)}")
    os.chmod(shared, 0o755)  # so the session can clean up
print("ok")
