#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns a captured terminal screen into an SVG picture of it.

The screen is a tmuxdriver.Screen: rows of cells with the program's colour
numbers 0-15 and wide characters as a cell followed by an empty one. The
picture is a grid of CELL_WIDTH x CELL_HEIGHT cells: one rectangle per run
of equal background in a row, one text element per character (a wide one
centred on its two cells), and the box-drawing characters drawn as lines,
so that frames join whatever font the viewer has.

    python3 tests/pictures/svgscreen.py CAPTURE OUT.svg [--cols 80 --rows 25]

reads CAPTURE, the output of `tmux capture-pane -p -e`.
"""

import argparse
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import tmuxdriver  # noqa: E402  (the capture parser lives with the tmux driver)

CELL_WIDTH, CELL_HEIGHT = 10, 20
FONT_SIZE = 16
BASELINE = 15  # from the top of a cell
LINE_WIDTH = 1.5
DOUBLE_GAP = 2.5  # half the distance between the strokes of a double line

# The program's colour numbers: black, blue, green, cyan, red, magenta,
# brown, white (light grey), dark grey, light blue, light green, light cyan,
# light red, light magenta, yellow, bright white.
PALETTE = [
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
]
DEFAULT_FG, DEFAULT_BG = 7, 0
FONTS = "'DejaVu Sans Mono', 'Noto Sans Mono CJK JP', 'Noto Sans CJK JP', monospace"

# Box-drawing characters as the arms they send from the cell's centre:
# (left, right, up, down), each 0 (none), 1 (single) or 2 (double).
_BOXES = {
    "─": (1, 1, 0, 0), "│": (0, 0, 1, 1), "┌": (0, 1, 0, 1), "┐": (1, 0, 0, 1),
    "└": (0, 1, 1, 0), "┘": (1, 0, 1, 0), "├": (0, 1, 1, 1), "┤": (1, 0, 1, 1),
    "┬": (1, 1, 0, 1), "┴": (1, 1, 1, 0), "┼": (1, 1, 1, 1),
    "═": (2, 2, 0, 0), "║": (0, 0, 2, 2), "╔": (0, 2, 0, 2), "╗": (2, 0, 0, 2),
    "╚": (0, 2, 2, 0), "╝": (2, 0, 2, 0),
}


def colour_number(value, default):
    """A cell's colour as the name of its class: the program's 0-15 by
    number, another entry of the 256-colour set or a 24-bit colour (which the
    program draws with its colours raised) by its hex value; the terminal's
    default falls back to `default`."""
    if isinstance(value, int) and 0 <= value < 16:
        return value
    if isinstance(value, str) and value.startswith("rgb:#"):
        return value[5:]
    if isinstance(value, str) and value.startswith("ansi:"):
        return "%02x%02x%02x" % _entry_256(int(value[5:]))
    return default


def _entry_256(index):
    """An entry past the first 16 of the 256-colour set: the 6x6x6 cube, then
    24 greys."""
    if index >= 232:
        grey = 8 + 10 * (index - 232)
        return grey, grey, grey
    levels = [0, 95, 135, 175, 215, 255]
    cube = index - 16
    return levels[cube // 36], levels[cube // 6 % 6], levels[cube % 6]


def _extra_colours(screen):
    """The classes that the cells need beyond the program's 16."""
    found = set()
    for row in screen.rows:
        for cell in row:
            found.update(c for c in (colour_number(cell.fg, 0), colour_number(cell.bg, 0)) if isinstance(c, str))
    return sorted(found)


def screen_to_svg(screen, title="") -> str:
    width, height = screen.width * CELL_WIDTH, screen.height * CELL_HEIGHT
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}">']
    if title:
        out.append(f"<title>{escape(title)}</title>")
    out.append("<style>text{font-family:" + FONTS + f";font-size:{FONT_SIZE}px;"
               "text-anchor:middle;white-space:pre}"
               f"path{{fill:none;stroke-width:{LINE_WIDTH}}}"
               + "".join(f".c{n}{{fill:{c}}}.s{n}{{stroke:{c}}}" for n, c in enumerate(PALETTE))
               + "".join(f".c{n}{{fill:#{n}}}.s{n}{{stroke:#{n}}}" for n in _extra_colours(screen))
               + "</style>")
    out.append(f'<rect width="{width}" height="{height}" class="c{DEFAULT_BG}"/>')
    for row in range(screen.height):
        out.extend(_background_runs(screen, row))
    for row in range(screen.height):
        out.extend(_characters(screen, row))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def _background_runs(screen, row):
    cells = screen.rows[row]
    col = 0
    while col < screen.width:
        bg = colour_number(cells[col].bg, DEFAULT_BG)
        end = col + 1
        while end < screen.width and colour_number(cells[end].bg, DEFAULT_BG) == bg:
            end += 1
        if bg != DEFAULT_BG:
            yield (f'<rect x="{col * CELL_WIDTH}" y="{row * CELL_HEIGHT}" '
                   f'width="{(end - col) * CELL_WIDTH}" height="{CELL_HEIGHT}" class="c{bg}"/>')
        col = end


def _characters(screen, row):
    cells = screen.rows[row]
    for col, cell in enumerate(cells):
        ch = cell.ch
        if not ch or ch.isspace() or not ch.isprintable():
            continue
        fg = colour_number(cell.fg, DEFAULT_FG)
        span = 2 if col + 1 < screen.width and cells[col + 1].ch == "" else 1
        if ch in _BOXES:
            yield _box(ch, col, row, fg)
            continue
        x = col * CELL_WIDTH + span * CELL_WIDTH / 2
        y = row * CELL_HEIGHT + BASELINE
        yield f'<text x="{x:g}" y="{y}" class="c{fg}">{escape(ch)}</text>'


def _box(ch, col, row, fg):
    """A box-drawing character as strokes from the cell's centre to its
    edges; a double line is two strokes, and double corners join up."""
    left, right, up, down = _BOXES[ch]
    x0, y0 = col * CELL_WIDTH, row * CELL_HEIGHT
    x1, y1 = x0 + CELL_WIDTH, y0 + CELL_HEIGHT
    cx, cy = x0 + CELL_WIDTH / 2, y0 + CELL_HEIGHT / 2
    g = DOUBLE_GAP
    strokes = []
    if 2 in (left, right, up, down):
        h = 1 if right else -1 if left else 0
        v = 1 if down else -1 if up else 0
        edge_x = x1 if h > 0 else x0
        edge_y = y1 if v > 0 else y0
        if h and v:  # a corner: an outer and an inner bend
            for side in (-1, 1):
                bx, by = cx + side * h * g, cy + side * v * g
                strokes.append(f"M{edge_x:g} {by:g}H{bx:g}V{edge_y:g}")
        elif h:
            strokes += [f"M{x0:g} {cy - g:g}H{x1:g}", f"M{x0:g} {cy + g:g}H{x1:g}"]
        else:
            strokes += [f"M{cx - g:g} {y0:g}V{y1:g}", f"M{cx + g:g} {y0:g}V{y1:g}"]
    else:
        if left or right:
            strokes.append(f"M{x0 if left else cx:g} {cy:g}H{x1 if right else cx:g}")
        if up or down:
            strokes.append(f"M{cx:g} {y0 if up else cy:g}V{y1 if down else cy:g}")
    return f'<path d="{"".join(strokes)}" class="s{fg}"/>'


def main():
    parser = argparse.ArgumentParser(description="An SVG picture of a captured tmux pane.")
    parser.add_argument("capture", help="output of `tmux capture-pane -p -e`")
    parser.add_argument("svg", help="the picture to write")
    parser.add_argument("--cols", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    options = parser.parse_args()
    with open(options.capture, encoding="utf-8", errors="replace") as f:
        screen = tmuxdriver.parse_capture(f.read(), options.cols, options.rows)
    with open(options.svg, "w", encoding="utf-8") as f:
        f.write(screen_to_svg(screen))


if __name__ == "__main__":
    main()
