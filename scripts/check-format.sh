#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks every C++ file against .clang-format; prints the files that differ.
# With --fix, rewrites them instead.
set -uo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
[ -z "$files" ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs clang-format -i
  exit 0
fi
bad=0
for f in $files; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "needs formatting: $f (scripts/check-format.sh --fix)"
    bad=1
  fi
done
exit $bad
