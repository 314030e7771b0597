# SPDX-License-Identifier: MIT
"""Headless export against hostile files: the input is never overwritten, special files are
neither read nor replaced, and every refusal is quick, non-zero, worded "Unable to export: "
with the file and the reason, and leaves every file as it was."""
import os
import resource
import socket
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

DOC = b"# Kept\n\nThe source must survive.\n"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def snapshot(folder):
    """Every entry below folder as its type, mode, device, link target and bytes."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            entry = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_rdev, st.st_ino)
            if stat.S_ISLNK(st.st_mode):
                entry += (os.readlink(path),)
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    entry += (f.read(),)
            seen[os.path.relpath(path, folder)] = entry
    return seen


def limit_memory():
    # A read without bounds must fail inside this test, not exhaust the machine.
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))


# Each case prepares its own folder d (the working directory of the run) and answers the
# words after --export-pdf plus the pieces stderr must name.
def same_name(d):
    write(os.path.join(d, "in.md"), DOC)
    return ["in.md", "in.md"], ["in.md", "same file"]


def same_file_dot_slash(d):
    write(os.path.join(d, "in.md"), DOC)
    return ["./in.md", "in.md"], ["./in.md", "same file"]


def same_file_through_symlink(d):
    write(os.path.join(d, "in.md"), DOC)
    os.symlink("in.md", os.path.join(d, "alias.md"))
    return ["alias.md", "in.md"], ["alias.md", "same file"]


def same_file_through_hard_link(d):
    write(os.path.join(d, "in.md"), DOC)
    os.link(os.path.join(d, "in.md"), os.path.join(d, "other.md"))
    return [os.path.join(d, "other.md"), "in.md"], ["other.md", "same file"]


def input_links_to_dev_zero(d):
    os.symlink("/dev/zero", os.path.join(d, "zero.md"))
    return ["out.pdf", "zero.md"], ["zero.md", "is not a regular file"]


def input_fifo_without_writer(d):
    os.mkfifo(os.path.join(d, "pipe.md"))
    return ["out.pdf", "pipe.md"], ["pipe.md", "is not a regular file"]


def input_folder(d):
    os.mkdir(os.path.join(d, "folder.md"))
    return ["out.pdf", "folder.md"], ["folder.md", "is a folder, not a file"]


def input_not_utf8(d):
    write(os.path.join(d, "latin1.md"), b"caf\xe9\n")
    return ["out.pdf", "latin1.md"], ["latin1.md", "is not UTF-8 text (invalid byte at offset 3)"]


def input_too_large(d):
    with open(os.path.join(d, "huge.md"), "wb") as f:
        f.truncate(65 * 1024 * 1024)  # sparse: costs no disk
    return ["out.pdf", "huge.md"], ["huge.md", "is too large"]


def input_missing(d):
    return ["out.pdf", "missing.md"], ["missing.md", "No such file or directory"]


def output_device(d):
    write(os.path.join(d, "in.md"), DOC)
    if os.geteuid() == 0:
        # A node of its own, the same device as /dev/full: breaking it harms nothing.
        os.mknod(os.path.join(d, "full.pdf"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        return ["full.pdf", "in.md"], ["full.pdf", "is not a regular file"]
    # Without root the system's node cannot be replaced, whatever the export does.
    return ["/dev/full", "in.md"], ["/dev/full", "is not a regular file"]


def output_fifo(d):
    write(os.path.join(d, "in.md"), DOC)
    os.mkfifo(os.path.join(d, "pipe.pdf"))
    return ["pipe.pdf", "in.md"], ["pipe.pdf", "is not a regular file"]


def output_socket(d):
    write(os.path.join(d, "in.md"), DOC)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.bind(os.path.join(d, "sock.pdf"))
    sock.close()  # the socket file stays
    return ["sock.pdf", "in.md"], ["sock.pdf", "is not a regular file"]


def output_folder(d):
    write(os.path.join(d, "in.md"), DOC)
    os.mkdir(os.path.join(d, "out.pdf"))
    return ["out.pdf", "in.md"], ["out.pdf", "is a folder"]


def output_in_missing_folder(d):
    write(os.path.join(d, "in.md"), DOC)
    return ["no/such/dir/out.pdf", "in.md"], ["no/such/dir/out.pdf", "No such file or directory"]


CASES = [same_name, same_file_dot_slash, same_file_through_symlink, same_file_through_hard_link,
         input_links_to_dev_zero, input_fifo_without_writer, input_folder, input_not_utf8,
         input_too_large, input_missing, output_device, output_fifo, output_socket, output_folder,
         output_in_missing_folder]

with Session() as s:
    binary = os.path.abspath(s.binary)
    env = dict(s.env)
    env.pop("DISPLAY", None)
    failures = []
    for case in CASES:
        d = os.path.join(s.tmp, case.__name__)
        os.mkdir(d)
        args, named = case(d)
        before = snapshot(d)
        try:
            r = subprocess.run([binary, "--export-pdf", *args], cwd=d, env=env, capture_output=True,
                               text=True, errors="replace", timeout=10, preexec_fn=limit_memory)
        except subprocess.TimeoutExpired:
            failures.append(f"{case.__name__}: still running after 10 s")
            continue
        problems = []
        if r.returncode != 1:
            problems.append(f"exit code {r.returncode}")
        if not r.stderr.startswith("Unable to export: ") or r.stderr.count("\n") != 1:
            problems.append(f"stderr {r.stderr!r}")
        problems += [f"{piece!r} not in stderr {r.stderr!r}" for piece in named if piece not in r.stderr]
        after = snapshot(d)
        if after != before:
            changed = sorted(k for k in before.keys() | after.keys() if before.get(k) != after.get(k))
            problems.append(f"files changed: {changed}")
        if problems:
            failures.append(f"{case.__name__}: " + "; ".join(problems))

    # Still written: a new name, a regular file, and through a symlink to its target.
    d = os.path.join(s.tmp, "written")
    os.mkdir(d)
    write(os.path.join(d, "in.md"), DOC)
    write(os.path.join(d, "old.pdf"), b"old")
    os.symlink("old.pdf", os.path.join(d, "link.pdf"))
    for out in ["new.pdf", "old.pdf", "link.pdf"]:
        r = subprocess.run([binary, "--export-pdf", out, "in.md"], cwd=d, env=env, capture_output=True,
                           text=True, timeout=60)
        if r.returncode != 0 or r.stderr:
            failures.append(f"writing {out}: {r}")
    check(os.path.islink(os.path.join(d, "link.pdf")), "the symlink was replaced")
    for name in ["new.pdf", "old.pdf"]:
        with open(os.path.join(d, name), "rb") as f:
            check(f.read(5) == b"%PDF-", f"{name} is not a PDF")
    with open(os.path.join(d, "in.md"), "rb") as f:
        check(f.read() == DOC, "the input changed")

    check(not failures, "\n".join(failures))
print("ok")
