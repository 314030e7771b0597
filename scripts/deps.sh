#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Quillory needs, by name, when any is missing.
# Usage: scripts/deps.sh run|test
set -euo pipefail

RUN_PKGS=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-qpa-plugins qcoro-qt6-dev libcmark-gfm-dev libcmark-gfm-extensions-dev nlohmann-json3-dev
  libcups2-dev libgl-dev fonts-dejavu-core fonts-material-design-icons-iconfont librsvg2-bin
  libgumbo-dev libsource-highlight-dev)
TEST_PKGS=(xvfb openbox xdotool xclip imagemagick poppler-utils clang-format clang
  libclang-rt-14-dev libbenchmark-dev hyperfine cups printer-driver-cups-pdf x11-utils x11-xserver-utils
  python3 desktop-file-utils appstream dpkg-dev xdg-utils libfile-mimeinfo-perl shared-mime-info
  dbus at-spi2-core python3-pyatspi ccache)

want=("${RUN_PKGS[@]}")
[ "${1:-run}" = test ] && want+=("${TEST_PKGS[@]}")

# One dpkg-query for all names keeps the no-op case fast.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${want[@]}" 2>/dev/null | awk '/install ok installed/ {print $1}' || true)
missing=()
for p in "${want[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Quillory needs these packages, and this machine has no apt-get to install them:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with your system's package manager (Debian names shown), then run again." >&2
  exit 2
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root or install sudo, then run again." >&2
    exit 2
  fi
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
