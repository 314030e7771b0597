# SPDX-License-Identifier: MIT
"""Open and save through Qt's real file dialogs, as a person does: type a path and
press Return, or back out with Escape. Open from Ctrl+O and from the tool bar; a new
document typed and saved with Save As; Save As over an existing file (No, then Yes);
the unsaved-changes question's Save on an untitled document; Save All across the
history, then the open's own dialog; another program's change still reported after a
Save As, done or cancelled."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, check  # noqa: E402
import preview_pixels as px  # noqa: E402


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def title_is(s, wid, want):
    s.wait_until(lambda: s.title(wid) == want, timeout=15, what=f"the title {want!r}, have {s.title(wid)!r}")


def file_dialog(s, title):
    """Waits for Qt's file dialog and gives it the keyboard."""
    dialog = s.wait_for_window(f"^{title}$", timeout=15)
    s.activate(dialog)
    time.sleep(0.3)
    return dialog


def choose_path(s, title, path):
    """Types a full path into the file dialog's name field and presses Return."""
    file_dialog(s, title)
    s.key("ctrl+a")
    s.type(path)
    s.key("Return")


def dialog_gone(s, title):
    s.wait_until(lambda: not s.window_ids(f"^{title}$"), timeout=10, what=f"the {title} dialog to close")


def answer(s, title, keys):
    """Answers one of the application's questions once it takes keys (it ignores
    them for its first moments): `keys` move the focus from Cancel, then Return."""
    question = s.wait_for_window(f"^{title}$", timeout=15)
    s.activate(question)
    time.sleep(0.9)
    for k in keys:
        s.key(k)
    s.key("Return")
    dialog_gone(s, title)


def click_toolbar(s, wid, x):
    """A click on the tool bar's row, x pixels from the window's left edge."""
    s.xdo("mousemove", "--window", wid, str(x), "24")
    time.sleep(0.2)
    s.xdo("click", "1")


OPEN_BUTTON = 156  # the tool bar's fifth button: back, forward, a gap, new, open


def expect_external_question(s, wid, path, text):
    """Another program writes the file: the question comes; Cancel keeps the window's text."""
    time.sleep(1.1)  # a later modification time than the application's own write
    write(path, text)
    answer(s, "File Changed on Disk", [])
    s.activate(wid)


with Session() as s:
    one = os.path.join(s.tmp, "one.md")
    two = os.path.join(s.tmp, "two.md")
    write(one, "# One\n\nThe first file.\n")
    write(two, "# Two\n\nThe second file.\n")
    s.launch([one])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    title_is(s, wid, "Quillory - " + one)
    s.activate(wid)

    # Ctrl+O, a typed path, Return: the file opens.
    s.key("ctrl+o")
    choose_path(s, "Open", two)
    dialog_gone(s, "Open")
    title_is(s, wid, "Quillory - " + two)

    # The tool bar's Open does the same.
    s.activate(wid)
    click_toolbar(s, wid, OPEN_BUTTON)
    choose_path(s, "Open", one)
    title_is(s, wid, "Quillory - " + one)

    # Escape backs out and nothing changes; the next Ctrl+O still opens.
    s.activate(wid)
    s.key("ctrl+o")
    file_dialog(s, "Open")
    s.key("Escape")
    dialog_gone(s, "Open")
    time.sleep(0.5)
    check(s.title(wid) == "Quillory - " + one, f"Escape changed the document: {s.title(wid)!r}")
    s.activate(wid)
    s.key("ctrl+o")
    choose_path(s, "Open", two)
    title_is(s, wid, "Quillory - " + two)

    # A cancelled Save As leaves another program's change still reported.
    s.activate(wid)
    s.key("ctrl+shift+s")
    file_dialog(s, "Save As")
    s.key("Escape")
    dialog_gone(s, "Save As")
    s.activate(wid)
    expect_external_question(s, wid, two, "# Two\n\nChanged by another program.\n")
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")

with Session() as s:
    fresh = os.path.join(s.tmp, "fresh.md")
    s.launch([])
    wid = s.wait_for_window("^Quillory$", timeout=40)
    s.activate(wid)

    # New, typed, Ctrl+Shift+S, a typed name, Return: written, and the title says where.
    s.key("ctrl+e")
    time.sleep(0.8)
    s.key("ctrl+a")
    s.type("Fresh words.")
    s.key("ctrl+shift+s")
    choose_path(s, "Save As", fresh)
    s.wait_until(lambda: read(fresh) == b"Fresh words.", timeout=15, what=f"the new file, have {read(fresh)!r}")
    title_is(s, wid, "Quillory - " + fresh)
    # The save is over: Ctrl+S saves again at once, into the same file.
    s.activate(wid)
    s.type(" More.")
    s.key("ctrl+s")
    s.wait_until(lambda: read(fresh) == b"Fresh words. More.", timeout=15,
                 what=f"the second save, have {read(fresh)!r}")
    # And another program's change to the file saved as is reported.
    expect_external_question(s, wid, fresh, "Changed elsewhere.\n")

    # Save As over an existing file: No goes back to the dialog, Escape writes nothing;
    # then Yes replaces it.
    taken = os.path.join(s.tmp, "taken.md")
    write(taken, "Already here.\n")
    s.key("ctrl+shift+s")
    choose_path(s, "Save As", taken)
    confirm = s.wait_for_window("^Save As$", timeout=10)  # the replace question
    time.sleep(0.5)
    s.key("Return")          # No is the default
    time.sleep(0.5)
    file_dialog(s, "Save As")
    s.key("Escape")
    dialog_gone(s, "Save As")
    check(read(taken) == b"Already here.\n", f"No or Escape wrote the file: {read(taken)!r}")
    title_is(s, wid, "Quillory - " + fresh)
    s.activate(wid)
    s.key("ctrl+shift+s")
    choose_path(s, "Save As", taken)
    time.sleep(0.8)
    s.key("alt+y")
    s.wait_until(lambda: read(taken) == b"Fresh words. More.", timeout=15,
                 what=f"the replaced file, have {read(taken)!r}")
    title_is(s, wid, "Quillory - " + taken)

    # The unsaved-changes question's Save on an untitled document asks where, writes,
    # and the new document follows.
    s.activate(wid)
    s.key("ctrl+n")
    answer(s, "New File", ["shift+Tab"])          # from Cancel to OK
    title_is(s, wid, "Quillory")
    s.activate(wid)
    s.type("Untitled text.")
    s.key("ctrl+n")
    answer(s, "Unsaved Changes", ["Tab"])         # from Cancel round to Save
    kept = os.path.join(s.tmp, "kept.md")
    choose_path(s, "Save As", kept)
    s.wait_until(lambda: read(kept) == b"Untitled text.", timeout=15, what=f"the untitled text, have {read(kept)!r}")
    answer(s, "New File", ["shift+Tab"])
    title_is(s, wid, "Quillory")
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")

with Session() as s:
    # Save All across the history (a linked document, both edited), then the open
    # goes on through its dialog.
    first = os.path.join(s.tmp, "first.md")
    second = os.path.join(s.tmp, "second.md")
    third = os.path.join(s.tmp, "third.md")
    write(first, "[To the second](second.md)\n")
    write(second, "# Second\n")
    write(third, "# Third\n")
    s.launch([first])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(0.8)
    s.key("ctrl+End")
    s.type("One.")
    s.key("ctrl+e")          # to view mode, where the link can be followed
    time.sleep(1.0)
    shot = px.load(s.screenshot("link.png"), s.env)
    hits = px.find(shot, px.LINK, tolerance=4)
    check(len(hits) > 30, f"no link drawn on screen ({len(hits)} pixels)")
    xs = sorted(x for x, _ in hits)
    ys = sorted(y for _, y in hits)
    s.xdo("mousemove", "--sync", str(xs[len(xs) // 2]), str(ys[len(ys) // 2]))
    s.xdo("click", "1")
    title_is(s, wid, "Quillory - " + second)
    s.activate(wid)
    s.key("ctrl+e")
    time.sleep(0.8)
    s.key("ctrl+End")
    s.type("Two.")

    # Cancel first: nothing is written and nothing opens.
    s.key("ctrl+o")
    answer(s, "Unsaved Changes", [])
    time.sleep(0.5)
    check(not s.window_ids("^Open$"), "Cancel went on to open")
    check(read(first) == b"[To the second](second.md)\n" and read(second) == b"# Second\n", "Cancel wrote")

    s.activate(wid)
    s.key("ctrl+o")
    answer(s, "Unsaved Changes", ["Tab"])         # from Cancel round to Save All
    s.wait_until(lambda: read(first) == b"[To the second](second.md)\nOne." and read(second) == b"# Second\nTwo.",
                 timeout=15, what=f"both saved, have {read(first)!r} {read(second)!r}")
    choose_path(s, "Open", third)
    title_is(s, wid, "Quillory - " + third)
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
