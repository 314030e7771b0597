# SPDX-License-Identifier: MIT
"""Drives the real quillory binary under a private Xvfb + openbox.

Each e2e script does:

    from harness import Session
    with Session() as s:            # parses --binary from argv
        app = s.launch(["file.md"])  # private HOME in s.home
        s.wait_for_window("Quillory")
        s.key("ctrl+s")              # real X key events (keydown/keyup)
        ...

Keys go through xdotool keydown/keyup so shortcuts that wait for the release
of their trigger key are exercised as a person presses them.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Session:
    def __init__(self, width=1600, height=1000):
        parser = argparse.ArgumentParser()
        parser.add_argument("--binary", required=True)
        self.args, _ = parser.parse_known_args()
        self.binary = self.args.binary
        self.size = (width, height)
        self.procs = []
        self.app = None

    # ---- lifecycle
    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="quillory-e2e-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        # Xvfb picks a free display itself and reports its number on a pipe, so
        # sessions started at the same moment never share a display.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        n = int(number)
        self.procs.append(xvfb)
        self.env = dict(os.environ, DISPLAY=f":{n}", HOME=self.home, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.tmp, LC_ALL="C.UTF-8")
        self.env.pop("WAYLAND_DISPLAY", None)
        # Auto-repeat on, as on every desktop, so a held key sends what it sends
        # there. (Xvfb keeps its own delay and rate, 660 ms and 25 a second, close
        # to a desktop's; it does not take others.)
        for attempt in range(20):
            if subprocess.run(["xset", "r", "on"], env=self.env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("xset could not turn the key repeat on")
        wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if exc[0] is None:
            shutil.rmtree(self.tmp, ignore_errors=True)
        else:
            print(f"e2e files kept in {self.tmp}", file=sys.stderr)
        return False

    # ---- the application
    def launch(self, args=(), cwd=None):
        self.stderr_path = os.path.join(self.tmp, "app.stderr")
        self.app = subprocess.Popen([self.binary, *args], env=self.env, cwd=cwd or self.tmp,
                                    stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "w"))
        return self.app

    def wait_exit(self, timeout=10):
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the application did not exit")

    # ---- X helpers
    def xdo(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {r.stderr}")
        return r.stdout.strip()

    def window_ids(self, name_regex):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex], env=self.env,
                           capture_output=True, text=True)
        return [w for w in r.stdout.split() if w]

    def wait_for_window(self, name_regex, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            ids = self.window_ids(name_regex)
            if ids:
                return ids[-1]
            if self.app and self.app.poll() is not None:
                raise AssertionError(f"application exited with {self.app.returncode}:\n" + self.app_stderr())
            time.sleep(0.1)
        raise AssertionError(f"no window named {name_regex!r} within {timeout} s")

    def wait_until(self, predicate, timeout=10, what="condition"):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for {what}")

    def title(self, wid):
        return self.xdo("getwindowname", wid)

    def active_title(self):
        wid = self.xdo("getactivewindow", check=False)
        return self.title(wid) if wid else ""

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid)
        vals = dict(line.split("=") for line in out.splitlines() if "=" in line)
        return int(vals["WIDTH"]), int(vals["HEIGHT"])

    def activate(self, wid):
        """Gives the window the keyboard, and waits until the window manager says it
        has it: on a busy machine the first request can be lost, and a key sent then
        reaches no window."""
        deadline = time.time() + 5
        while True:
            self.xdo("windowactivate", "--sync", wid, check=False)
            time.sleep(0.2)
            if self.xdo("getactivewindow", check=False) == str(wid) or time.time() > deadline:
                return

    def key(self, combo, hold=0.05):
        """Presses a chord like "ctrl+shift+s": modifiers down, key down, key up, modifiers up."""
        parts = combo.split("+")
        mods, key = parts[:-1], parts[-1]
        for m in mods:
            self.xdo("keydown", m)
        self.xdo("keydown", key)
        time.sleep(hold)
        self.xdo("keyup", key)
        for m in reversed(mods):
            self.xdo("keyup", m)
        time.sleep(0.15)

    def hold(self, combo, seconds):
        """Holds a chord for `seconds`, long past the repeat delay, then lets go."""
        self.key(combo, hold=seconds)

    def go_to_line(self, line):
        """Ctrl+G, the line number, Enter: the caret at the start of that line."""
        self.key("ctrl+g")
        time.sleep(0.5)
        self.type(str(line))
        self.key("Return")
        time.sleep(0.5)

    def type(self, text):
        self.xdo("type", "--delay", "20", text)
        time.sleep(0.1)

    def screenshot(self, name):
        path = os.path.join(self.tmp, name)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False)
        return path

    def clipboard(self):
        r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                           text=True, timeout=5)
        return r.stdout

    def app_stderr(self):
        try:
            with open(self.stderr_path) as f:
                return f.read()
        except OSError:
            return ""

    def settings(self):
        path = os.path.join(self.home, ".quillory", "quillory.json")
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None


def check(cond, message):
    if not cond:
        raise AssertionError(message)


AT_SPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# The accessibility readers run under the system's Python, which has pyatspi.
SYSTEM_PYTHON = "/usr/bin/python3"


def skip(why):
    """Ends the test as skipped (ctest's SKIP_RETURN_CODE)."""
    print(f"skipped: {why}")
    sys.exit(77)


def require_accessibility():
    """Skips the test when AT-SPI or pyatspi is missing (scripts/deps.sh test installs them)."""
    if not os.path.exists(AT_SPI_LAUNCHER) or not os.path.exists(SYSTEM_PYTHON):
        skip("at-spi2-core is not installed (scripts/deps.sh test)")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0:
        skip("python3-pyatspi is not installed (scripts/deps.sh test)")


def start_accessibility_bus(s):
    """A private session bus for the session's applications, with the accessibility
    bus behind it."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=s.env, text=True)
    s.procs.append(bus)
    address = bus.stdout.readline().strip()
    check(address, "dbus-daemon gave no address")
    s.env["DBUS_SESSION_BUS_ADDRESS"] = address
    launcher = subprocess.Popen([AT_SPI_LAUNCHER, "--launch-immediately"], env=s.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(launcher)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    s.env["QT_ACCESSIBILITY"] = "1"
    s.env["NO_AT_BRIDGE"] = "0"
    time.sleep(1.0)
