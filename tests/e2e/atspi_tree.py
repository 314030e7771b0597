# SPDX-License-Identifier: MIT
"""Prints the accessibility tree of the running application named on the command
line, as AT-SPI shows it to a screen reader: one JSON object per line with the
path of names, the role, the name, the description and the states; text fields and
documents add their number of characters ("chars"), progress and scroll bars their value and
range ("value", "min", "max").

    atspi_tree.py APP                  the tree, once
    atspi_tree.py APP --tail N         ... with the last N characters of each document
    atspi_tree.py APP --scroll F       sets the scroll bar on screen with the longest range
                                       to the fraction F of it (printed as JSON)
    atspi_tree.py --watch              until ended: every progress bar (and field named
                                       "Find") of any application that comes to show or
                                       goes, one JSON object a line
                                       ({"t": seconds since the epoch, "role", "name",
                                       "showing": 0 or 1}), after a first line "ready"

Runs under the system's Python, which has pyatspi (python3-pyatspi)."""
import json
import sys
import time

import pyatspi

TEXT_ROLES = ("text", "entry", "document frame")


def walk(acc, path, depth, tail):
    if acc is None or depth > 40:
        return
    try:
        role = acc.getRoleName()
        states = [pyatspi.stateToString(s) for s in acc.getState().getStates()]
        node = {"path": path, "role": role, "name": acc.name or "", "description": acc.description or "",
                "states": states}
        if role in TEXT_ROLES:
            try:
                text = acc.queryText()
                node["chars"] = text.characterCount
                if tail and role == "document frame":
                    node["tail"] = text.getText(max(0, text.characterCount - tail), text.characterCount)
            except NotImplementedError:
                pass
        if role in ("progress bar", "scroll bar"):
            value = acc.queryValue()
            node.update(value=value.currentValue, min=value.minimumValue, max=value.maximumValue)
        print(json.dumps(node), flush=True)
        children = [acc.getChildAtIndex(i) for i in range(min(acc.childCount, 400))]
    except Exception as error:  # a widget that went away while we read it
        print(json.dumps({"path": path, "error": str(error)}), flush=True)
        return
    for child in children:
        walk(child, path + [acc.name or acc.getRoleName()], depth + 1, tail)


def watch():
    def on_showing(event):
        try:
            source = event.source
            # A name read earlier may be cached; the bar renames itself for each task.
            source.clear_cache()
            role = source.getRoleName()
            if role != "progress bar" and source.name != "Find":
                return
            print(json.dumps({"t": time.time(), "role": role, "name": source.name or "",
                              "showing": int(event.detail1)}), flush=True)
        except Exception as error:  # the widget went before we could read it
            print(json.dumps({"t": time.time(), "error": str(error)}), flush=True)

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def scroll(app, fraction):
    """Sets the showing scroll bar of `app` with the longest range (Qt does not tell
    which way a bar lies) to `fraction` of its range, as a drag of its thumb would."""
    bars = []

    def collect(acc, depth):
        if acc is None or depth > 40:
            return
        try:
            states = acc.getState()
            if acc.getRoleName() == "scroll bar" and states.contains(pyatspi.STATE_SHOWING):
                bars.append(acc.queryValue())
            children = [acc.getChildAtIndex(i) for i in range(min(acc.childCount, 400))]
        except Exception:  # a widget that went away while we read it
            return
        for child in children:
            collect(child, depth + 1)

    collect(app, 0)
    if not bars:
        return 4
    bar = max(bars, key=lambda value: value.maximumValue - value.minimumValue)
    bar.currentValue = bar.minimumValue + fraction * (bar.maximumValue - bar.minimumValue)
    print(json.dumps({"value": bar.currentValue, "min": bar.minimumValue, "max": bar.maximumValue}), flush=True)
    return 0


def main():
    if sys.argv[1] == "--watch":
        return watch()
    wanted = sys.argv[1].lower()
    tail = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--tail" else 0
    desktop = pyatspi.Registry.getDesktop(0)
    found = False
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == wanted:
            if len(sys.argv) > 3 and sys.argv[2] == "--scroll":
                return scroll(app, float(sys.argv[3]))
            found = True
            walk(app, [], 0, tail)
    return 0 if found else 3


if __name__ == "__main__":
    sys.exit(main())
