# SPDX-License-Identifier: MIT
"""Desktop: the Debian package built by CPack installs with apt-get, a Markdown file
handed to xdg-open opens in its window, and the package is removed again.

Needs root (CI runs as root) and apt-get; otherwise it is skipped. It never touches
a quillory package that was installed before it started."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402

APP_ID = "org.quillory.Quillory"


def skip(why):
    print(f"skipped: {why}")
    sys.exit(77)


def run(cmd, timeout, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kw)
    if r.returncode != 0:
        raise AssertionError(f"{' '.join(cmd)} failed ({r.returncode}):\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}")
    return r


def installed_version():
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "quillory"], capture_output=True, text=True)
    return r.returncode == 0 and "install ok installed" in r.stdout


if os.geteuid() != 0:
    skip("installing a package needs root")
for tool in ("apt-get", "cpack", "dpkg-shlibdeps", "xdg-open", "xdg-mime", "dpkg-deb"):
    if not shutil.which(tool):
        skip(f"{tool} not found (scripts/deps.sh test)")
if installed_version():
    skip("a quillory package is already installed on this machine; it is left alone")

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=180", "--no-install-recommends"]
ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")

with Session() as s:
    build_dir = os.path.dirname(os.path.dirname(os.path.abspath(s.binary)))
    out = tempfile.mkdtemp(prefix="deb-", dir=s.tmp)
    run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build_dir, "CPackConfig.cmake")], timeout=400)
    debs = glob.glob(os.path.join(out, "quillory_*_amd64.deb"))
    check(len(debs) == 1, f"expected one quillory_<version>_amd64.deb, found {os.listdir(out)}")
    deb = debs[0]

    # The dependencies come from the linked libraries, not from a hand-written list.
    depends = run(["dpkg-deb", "-f", deb, "Depends"], timeout=60).stdout
    for lib in ("libqt6widgets6", "libcmark-gfm", "libc6"):
        check(lib in depends, f"Depends lacks {lib}: {depends.strip()}")
    listing = run(["dpkg-deb", "-c", deb], timeout=60).stdout
    for path in ("./usr/bin/quillory", f"./usr/share/applications/{APP_ID}.desktop",
                 f"./usr/share/metainfo/{APP_ID}.metainfo.xml", "./usr/share/doc/quillory/copyright",
                 f"./usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                 f"./usr/share/icons/hicolor/48x48/apps/{APP_ID}.png"):
        check(path in listing, f"the package lacks {path}")

    try:
        run([*APT, "install", deb], timeout=400, env=ENV)
        check(installed_version(), "apt-get did not install the package")
        check(os.access("/usr/bin/quillory", os.X_OK), "no /usr/bin/quillory")

        doc = os.path.join(s.tmp, "from the file manager.md")
        with open(doc, "w") as f:
            f.write("# Opened by xdg-open\n")
        # A desktop without its own opener: xdg-open asks the MIME database, which
        # names the new desktop entry once it is the default for Markdown.
        env = dict(s.env, XDG_CONFIG_HOME=os.path.join(s.home, ".config"),
                   XDG_DATA_HOME=os.path.join(s.home, ".local", "share"),
                   XDG_DATA_DIRS="/usr/local/share:/usr/share")
        env.pop("XDG_CURRENT_DESKTOP", None)
        env.pop("DESKTOP_SESSION", None)
        run(["xdg-mime", "default", f"{APP_ID}.desktop", "text/markdown"], timeout=60, env=env)
        query = run(["xdg-mime", "query", "default", "text/markdown"], timeout=60, env=env).stdout.strip()
        check(query == f"{APP_ID}.desktop", f"the MIME default is {query!r}")
        opener = subprocess.Popen(["xdg-open", doc], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            wid = s.wait_for_window("^Quillory - .*from the file manager\\.md$", timeout=60)
            check(s.title(wid).endswith(os.sep + "from the file manager.md"), f"title {s.title(wid)!r}")
            s.activate(wid)
            s.key("ctrl+q")
            s.wait_until(lambda: not s.window_ids("^Quillory - "), timeout=30, what="the window to close")
        finally:
            # xdg-open hands over to the application and waits for it; end the pair
            # (their own process group) whatever happened above.
            if opener.poll() is None:
                os.killpg(opener.pid, 15)
            try:
                opener.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(opener.pid, 9)
                opener.wait(10)
    finally:
        if installed_version():
            run([*APT, "remove", "quillory"], timeout=300, env=ENV)
    check(not installed_version(), "the package is still installed")
    check(not os.path.exists("/usr/bin/quillory"), "/usr/bin/quillory is still there")
print("ok")
