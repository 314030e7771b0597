# SPDX-License-Identifier: MIT
"""Prints the accessibility tree of the running application named on the command
line, as AT-SPI shows it to a screen reader: one JSON object per line with the
path of names, the role, the name, the description and the states.

Runs under the system's Python, which has pyatspi (python3-pyatspi)."""
import json
import sys

import pyatspi


def walk(acc, path, depth):
    if acc is None or depth > 40:
        return
    try:
        states = [pyatspi.stateToString(s) for s in acc.getState().getStates()]
        print(json.dumps({"path": path, "role": acc.getRoleName(), "name": acc.name or "",
                          "description": acc.description or "", "states": states}), flush=True)
        children = [acc.getChildAtIndex(i) for i in range(min(acc.childCount, 400))]
    except Exception as error:  # a widget that went away while we read it
        print(json.dumps({"path": path, "error": str(error)}), flush=True)
        return
    for child in children:
        walk(child, path + [acc.name or acc.getRoleName()], depth + 1)


def main():
    wanted = sys.argv[1].lower()
    desktop = pyatspi.Registry.getDesktop(0)
    found = False
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == wanted:
            found = True
            walk(app, [], 0)
    return 0 if found else 3


if __name__ == "__main__":
    sys.exit(main())
