#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the folder rules of src/ from the sources themselves.

src/CMakeLists.txt declares each folder with quillory_folder(<folder> USES ...),
in an order where a folder uses only folders declared before it, and the build
refuses an include of a folder that was not granted. This check reads the same
declarations and the sources, so that a change to the build that stopped the
refusal (a whole-src include directory, say) cannot let a cycle in unnoticed:
every include of another folder must be granted, every folder has a README, and
no folder is left out of the declarations.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parents[2]
src = root / "src"
cmake = (src / "CMakeLists.txt").read_text()

declared = {}
order = []
for m in re.finditer(r"^quillory_folder\((\w+)(.*?)\)\s*$", cmake, re.M | re.S):
    folder, rest = m.group(1), m.group(2)
    uses = re.search(r"USES((?:\s+\w+)+?)(?:\s+LIBS|\s*$)", rest, re.S)
    declared[folder] = set(uses.group(1).split()) if uses else set()
    order.append(folder)

problems = []
for i, folder in enumerate(order):
    later = set(order[i:])
    for used in declared[folder] & later:
        problems.append(f"src/{folder} uses src/{used}, declared at or after it")

folders = sorted(p.name for p in src.iterdir() if p.is_dir())
for folder in folders:
    if folder not in declared:
        problems.append(f"src/{folder} is not declared with quillory_folder()")
    if not (src / folder / "README.md").is_file():
        problems.append(f"src/{folder} has no README.md")

include = re.compile(r'^\s*#\s*include\s+"(\w+)/[^"]+"', re.M)
for folder in folders:
    allowed = declared.get(folder, set()) | {folder}
    for path in sorted((src / folder).glob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for other in include.findall(path.read_text(encoding="utf-8")):
            if other not in allowed and other in declared:
                problems.append(f"{path.relative_to(root)} includes {other}/, which src/{folder} may not use")

if re.search(r"target_include_directories\([^)]*\$\{CMAKE_CURRENT_SOURCE_DIR\}\s*\)", cmake):
    problems.append("src/CMakeLists.txt publishes the whole of src/ as an include directory")

for p in problems:
    print(p)
print(f"{len(order)} folders checked; {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
