# SPDX-License-Identifier: MIT
"""Installs the build into a scratch prefix and checks what a desktop reads from it:
the files in their freedesktop places, and the desktop entry and the AppStream
metainfo as their own validators see them."""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

APP_ID = "org.quillory.Quillory"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    missing = [t for t in ("desktop-file-validate", "appstreamcli") if not shutil.which(t)]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (scripts/deps.sh test)")
        return 77

    failures = []
    with tempfile.TemporaryDirectory(prefix="quillory-install-") as prefix:
        r = subprocess.run(["cmake", "--install", args.build_dir, "--prefix", prefix],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            print(r.stdout + r.stderr)
            return 1
        share = os.path.join(prefix, "share")
        expected = {
            "binary": os.path.join(prefix, "bin", "quillory"),
            "desktop entry": os.path.join(share, "applications", f"{APP_ID}.desktop"),
            "metainfo": os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml"),
            "scalable icon": os.path.join(share, "icons", "hicolor", "scalable", "apps", f"{APP_ID}.svg"),
            "man page": os.path.join(share, "man", "man1", "quillory.1"),
            "copyright": os.path.join(share, "doc", "quillory", "copyright"),
        }
        for what, path in expected.items():
            if not os.path.isfile(path):
                failures.append(f"no {what} at {os.path.relpath(path, prefix)}")
        for size in ICON_SIZES:
            path = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
            if not os.path.isfile(path):
                failures.append(f"no {size} px icon")
            elif png_size(path) != (size, size):
                failures.append(f"the {size} px icon is {png_size(path)}")

        desktop = expected["desktop entry"]
        if os.path.isfile(desktop):
            text = open(desktop, encoding="utf-8").read()
            for line in (f"Icon={APP_ID}", "Exec=quillory %f"):
                if line not in text.splitlines():
                    failures.append(f"the desktop entry lacks {line!r}")
            mime = [l for l in text.splitlines() if l.startswith("MimeType=")]
            types = mime[0].split("=", 1)[1].split(";") if mime else []
            for t in ("text/markdown", "text/x-markdown"):
                if t not in types:
                    failures.append(f"the desktop entry does not declare {t}")
            r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True, timeout=60)
            if r.returncode != 0 or r.stdout.strip():
                failures.append("desktop-file-validate: " + (r.stdout + r.stderr).strip())

        meta = expected["metainfo"]
        if os.path.isfile(meta):
            text = open(meta, encoding="utf-8").read()
            for piece in (f"<id>{APP_ID}</id>", "<project_license>MIT</project_license>",
                          f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>'):
                if piece not in text:
                    failures.append(f"the metainfo lacks {piece}")
            if "@" in text.split("<releases>", 1)[-1].split("</releases>", 1)[0]:
                failures.append("the metainfo's release version was not filled in")
            r = subprocess.run(["appstreamcli", "validate", "--no-net", meta], capture_output=True, text=True,
                               timeout=60)
            if r.returncode != 0:
                failures.append("appstreamcli validate: " + (r.stdout + r.stderr).strip())

        man = expected["man page"]
        if os.path.isfile(man) and "@PROJECT_VERSION@" in open(man, encoding="utf-8").read():
            failures.append("the man page's version was not filled in")

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
