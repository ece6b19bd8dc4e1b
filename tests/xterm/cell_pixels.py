# SPDX-License-Identifier: MIT
"""Reading a terminal's cells from its pixels, for terminals that cannot
write their screen as text: a cell's paper (its most common colour) and ink
(what stands apart from the paper), a glyph's shape, the contrast of ink on
paper, and a window found whole by its title bar and frame.

Every function takes a picture from xshot's Session.capture() and the session
it came from (for the cell grid).
"""

from collections import Counter

# How far (0-255, the largest channel difference) a pixel must stand from
# its cell's paper to be ink: a glyph drawn in a run of its like takes some
# of the ink its left neighbour spills, one drawn alone does not (a shade,
# some 40); the faintest ink of the design, dark grey frame lines on light
# grey, stands 80 apart.
INK = 64


def cell_colours(picture, session, row, col):
    """The colours of one cell's pixels, as 3-byte strings."""
    x, y, width, height = session.picture_box(row, col)
    stride = picture.width * 3
    colours = []
    for line in range(y, y + height):
        start = line * stride + x * 3
        run = picture.rgb[start:start + width * 3]
        colours.extend(run[k:k + 3] for k in range(0, len(run), 3))
    return colours


def apart(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def paper(picture, session, row, col):
    """A cell's most common colour."""
    return Counter(cell_colours(picture, session, row, col)).most_common(1)[0][0]


def has_ink(picture, session, row, col):
    colours = cell_colours(picture, session, row, col)
    back = Counter(colours).most_common(1)[0][0]
    return any(apart(c, back) > INK for c in set(colours))


def ink_on_paper(picture, session, cells):
    """(ink, paper) of a stretch of text: the cells' most common colour, and
    the colour that stands out from it most (a glyph's full strength)."""
    colours = [c for row, col in cells for c in cell_colours(picture, session, row, col)]
    back = Counter(colours).most_common(1)[0][0]
    return tuple(max(set(colours), key=lambda c: contrast(c, back))), tuple(back)


def luminance(colour):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The contrast ratio of two colours, 1 (none) to 21 (black on white)."""
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def glyph_shape(picture, session, row, col):
    """Which pixels of a full-width glyph (two cells) are ink, as a frozenset of
    (x, y): those nearer the glyph's full strength than its paper, so that
    the same glyph in other colours has the same shape."""
    colours = [cell_colours(picture, session, row, c) for c in (col, col + 1)]
    back = Counter(c for part in colours for c in part).most_common(1)[0][0]
    full = max((apart(c, back) for part in colours for c in part), default=0)
    if full <= INK:
        return frozenset()
    shape = set()
    for k, part in enumerate(colours):
        for i, colour in enumerate(part):
            if 2 * apart(colour, back) > full:
                shape.add((k * session.cell[0] + i % session.cell[0], i // session.cell[0]))
    return frozenset(shape)


def nearest(shape, shapes):
    """The key of `shapes` whose shape differs from `shape` in the fewest pixels."""
    return min(shapes, key=lambda key: len(shape ^ shapes[key]))


def differing_cells(session, a, b, box=None):
    """The cells (of `box`, or of the whole screen) where two pictures differ
    by ink, not by a shade."""
    rows = range(box.top, box.top + box.height) if box else range(session.rows)
    cols = range(box.left, box.left + box.width) if box else range(session.cols)
    return [(row, col) for row in rows for col in cols
            if any(apart(p, q) > INK for p, q in zip(cell_colours(a, session, row, col),
                                                     cell_colours(b, session, row, col)))]


def window_top(picture, session, left, width, height):
    """The screen row of the title bar of a window `width` x `height` at
    column `left` that shows whole, or None: a title bar of one colour,
    the window's own width; below it, the window's colour down both sides;
    at the bottom, a frame line from corner to corner."""
    cache = {}

    def colour(row, col):
        if (row, col) not in cache:
            cache[row, col] = paper(picture, session, row, col)
        return cache[row, col]

    right = left + width - 1
    for top in range(session.rows - height + 1):
        title = colour(top, left)
        if any(colour(top, col) != title for col in range(left, right + 1)):
            continue
        if (left > 0 and colour(top, left - 1) == title) or \
                (right + 1 < session.cols and colour(top, right + 1) == title):
            continue
        body = colour(top + 1, left)
        bottom = top + height - 1
        if body == title or any(colour(row, col) != body for row in range(top + 1, bottom + 1)
                                for col in (left, right)):
            continue
        # (a font whose box lines are two columns wide draws the corners
        # half a glyph off their cells: only the line between them counts)
        if all(colour(bottom, col) == body for col in range(left, right + 1)) and \
                all(has_ink(picture, session, bottom, col) for col in range(left + 1, right)):
            return top
    return None
