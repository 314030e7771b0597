#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up benchmark: process start to the first painted frame of the window,
# under a private Xvfb, measured with hyperfine over repeated runs.
# Usage: bench/startup.sh [path/to/quillory] [FILE.md]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin/quillory}"
shift || true
n=$(for d in $(seq 150 250); do [ -e /tmp/.X11-unix/X$d ] || { echo $d; break; }; done)
Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 0.5
home=$(mktemp -d)
DISPLAY=":$n" HOME="$home" QUILLORY_EXIT_AFTER_FIRST_FRAME=1 \
  hyperfine --warmup 3 --runs 20 --export-markdown /dev/stdout "$bin $*"
rm -rf "$home"
