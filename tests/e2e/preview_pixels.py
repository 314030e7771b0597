# SPDX-License-Identifier: MIT
"""Pixel helpers for the preview's end-to-end scripts (screenshots via ImageMagick)."""
import subprocess


def load(path, env):
    """Returns (width, height, rgb bytes) of a screenshot."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], env=env, capture_output=True,
                         check=True).stdout
    # P6\n<w> <h>\n255\n<data>
    parts = ppm.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    return width, height, parts[3]


def find(image, colour, tolerance=6):
    """Every (x, y) whose colour is within tolerance of colour."""
    width, height, data = image
    r0, g0, b0 = colour
    hits = []
    for y in range(height):
        row = y * width * 3
        for x in range(width):
            i = row + x * 3
            if abs(data[i] - r0) <= tolerance and abs(data[i + 1] - g0) <= tolerance \
                    and abs(data[i + 2] - b0) <= tolerance:
                hits.append((x, y))
    return hits


# The light theme's primary colour (links) and the find highlight (primary at 0.35
# over the surface colour).
LINK = (0x00, 0x68, 0x74)
SURFACE = (0xF5, 0xFA, 0xFB)
HIGHLIGHT = tuple(round(0.35 * p + 0.65 * s) for p, s in zip(LINK, SURFACE))
# The light theme's code block fill, and the find highlight over it.
CODE_FILL = (0xE3, 0xE9, 0xEA)
HIGHLIGHT_ON_CODE = tuple(round(0.35 * p + 0.65 * s) for p, s in zip(LINK, CODE_FILL))
