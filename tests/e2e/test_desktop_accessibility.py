# SPDX-License-Identifier: MIT
"""Desktop: a screen reader's view of the window, read over AT-SPI from the running
application: the tool bar buttons and the mode button by the names a person would
say, the status bar as text, the rendered view as a read-only document, the find
fields by their labels, and the buttons of a question."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import SYSTEM_PYTHON, Session, check, require_accessibility, start_accessibility_bus  # noqa: E402

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")


require_accessibility()


def tree(s):
    r = subprocess.run([SYSTEM_PYTHON, READER, "quillory"], env=s.env, capture_output=True, text=True,
                       timeout=120)
    check(r.returncode == 0, f"the application is not on the accessibility bus ({r.returncode}): {r.stderr[-2000:]}")
    return [json.loads(line) for line in r.stdout.splitlines() if line.strip()]


def wait_tree(s, predicate, what, timeout=40):
    deadline = time.time() + timeout
    nodes = []
    while time.time() < deadline:
        nodes = tree(s)
        if predicate(nodes):
            return nodes
        time.sleep(0.5)
    dump = "\n".join(f"{n.get('role')} {n.get('name')!r}" for n in nodes if n.get("name"))
    raise AssertionError(f"{what}; the tree has:\n{dump[-4000:]}")


def named(nodes, name, roles):
    return [n for n in nodes if n.get("name") == name and n.get("role") in roles]


BUTTON = ("push button", "toggle button")
TEXT_FIELD = ("text", "entry")

with Session() as s:
    start_accessibility_bus(s)
    doc = os.path.join(s.tmp, "read aloud.md")
    with open(doc, "w") as f:
        f.write("# Heard\n\nA paragraph for the screen reader.\n")
    s.launch([doc])
    wid = s.wait_for_window("^Quillory - ", timeout=40)
    s.activate(wid)

    # The tool bar and the mode button, in view mode.
    toolbar = ["Back", "Forward", "New", "Open", "Save", "Save As", "Print rendered document", "Cut", "Copy",
               "Paste", "Find", "Go to Line", "Markdown Cheatsheet", "Switch to Dark", "About", "Quit",
               "Switch to edit mode"]
    nodes = wait_tree(s, lambda ns: all(named(ns, n, BUTTON) for n in toolbar),
                      f"the tool bar buttons {toolbar} are not all named push buttons")
    for n in toolbar:
        check(named(nodes, n, BUTTON)[0]["description"], f"{n!r} has no description")
    check("(Ctrl+S)" in named(nodes, "Save", BUTTON)[0]["description"], "Save's description lacks its key")

    # The status bar's items are read as text.
    status = [n for n in nodes if n["path"][-1:] == ["Status bar"]]
    check(status and all(n["role"] == "label" for n in status), f"status bar items: {status}")
    check(any(n["name"] for n in status), "the status bar items have no text")

    # The rendered view is a document one reads, not a field one types in.
    view = [n for n in nodes if n.get("name") == "Rendered document"]
    check(view, "no rendered document in the tree")
    check(view[0]["role"] == "document frame", f"the rendered view is not a document: {view[0]}")
    check("editable" not in view[0]["states"], f"the rendered view is editable: {view[0]}")

    # The find fields carry their labels' names.
    s.key("ctrl+f")
    nodes = wait_tree(s, lambda ns: named(ns, "Find", TEXT_FIELD), "no find field named Find")
    check(named(nodes, "Replace", TEXT_FIELD), "no replace field named Replace")
    check(named(nodes, "Find", ("label",)), "no label Find beside the field")
    s.key("Escape")

    # The mode button names the mode it switches to.
    s.activate(wid)
    s.key("ctrl+e")
    wait_tree(s, lambda ns: named(ns, "Switch to view mode", BUTTON), "the mode button did not follow the mode")

    # A question's buttons.
    s.key("ctrl+n")
    question = s.wait_for_window("^New File$", timeout=15)
    nodes = wait_tree(s, lambda ns: named(ns, "OK", BUTTON) and named(ns, "Cancel", BUTTON),
                      "the question's buttons are not named push buttons")
    s.activate(question)
    time.sleep(1.0)  # a question takes no keys for its first moments on screen
    s.key("Escape")
    s.wait_until(lambda: not s.window_ids("^New File$"), timeout=15, what="Escape to close the question")
    s.activate(wid)
    s.key("ctrl+q")
    check(s.wait_exit(30) == 0, "exit code")
print("ok")
