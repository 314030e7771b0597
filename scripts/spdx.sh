#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the licence line at the top of every tracked source file that lacks it:
# "// SPDX-License-Identifier: MIT" in C++, "# ..." in CMake, Python and shell (below
# a "#!" line). With --check it only lists the files without one and fails if any.
# Usage: scripts/spdx.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = --check ] && check=1
tag="SPDX-License-Identifier: MIT"

comment_for() {
  case "$1" in
    *.cpp | *.h) echo "//" ;;
    *.cmake | */CMakeLists.txt | CMakeLists.txt | *.py | *.sh) echo "#" ;;
    *)
      # Extension-less scripts: shell or Python by their "#!" line.
      if head -c 2 "$1" 2>/dev/null | grep -q '^#!'; then echo "#"; fi
      ;;
  esac
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  mark=$(comment_for "$file")
  [ -n "$mark" ] || continue
  # The tag within the first lines counts (a "#!" line or an encoding line may come first).
  if head -n 3 "$file" | grep -q "$tag"; then continue; fi
  missing=1
  if [ $check -eq 1 ]; then
    echo "$file"
    continue
  fi
  tmp=$(mktemp "${file}.spdx.XXXXXX")
  if head -n 1 "$file" | grep -q '^#!'; then
    { head -n 1 "$file"; echo "$mark $tag"; tail -n +2 "$file"; } >"$tmp"
  else
    { echo "$mark $tag"; cat "$file"; } >"$tmp"
  fi
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
  echo "added: $file"
done < <(git ls-files -z -- '*.cpp' '*.h' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '*.py' '*.sh' \
  run test .ci/run)

if [ $check -eq 1 ] && [ $missing -eq 1 ]; then
  echo "these files lack the line \"$tag\": run scripts/spdx.sh" >&2
  exit 1
fi
exit 0
