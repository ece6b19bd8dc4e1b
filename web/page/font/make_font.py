#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes the page's font, mokisaru.woff2: Noto Sans Mono CJK JP (Debian's
fonts-noto-cjk) cut down to the characters the drill can show, that is ASCII,
the box lines, every non-ASCII character of the program's sources and of the
help file filemsg.msg, and the page's own texts. The terminal draws box
lines in one column, where this font's are two columns wide: they are
narrowed to half their width here, so that a renderer that draws them with
the font (the DOM one) keeps frames whole.

    web/page/font/make_font.py   (needs python3-fonttools and python3-brotli)
"""

import pathlib

from fontTools import subset
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTCollection

ROOT = pathlib.Path(__file__).resolve().parents[3]
SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FACE = "Noto Sans Mono CJK JP"
OUT = pathlib.Path(__file__).with_name("mokisaru.woff2")
SOURCE_FOLDERS = ("text", "toolkit", "core", "screens", "records")
PAGE_FILES = ("web/page/play.html", "web/page/play.js")
BOX_LINES = range(0x2500, 0x2580)
# Forms of one Shift-JIS character that converters spell differently.
VARIANTS = "〜～−－‖∥¢￠£￡¬￢"


def non_ascii(text):
    return {c for c in text if ord(c) > 0x7F}


def characters():
    chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in BOX_LINES} | set(VARIANTS)
    for folder in SOURCE_FOLDERS:
        for path in (ROOT / folder).rglob("*"):
            if path.suffix in (".cpp", ".h"):
                chars |= non_ascii(path.read_text(encoding="utf-8"))
    for name in ("main.cpp", "command_line.cpp") + PAGE_FILES:
        chars |= non_ascii((ROOT / name).read_text(encoding="utf-8"))
    chars |= non_ascii((ROOT / "filemsg.msg").read_bytes().decode("cp932"))
    return chars


def face():
    for font in TTCollection(SOURCE).fonts:
        if font["name"].getDebugName(4) == FACE:
            return font
    raise SystemExit(f"{FACE} is not in {SOURCE}")


def narrow_box_lines(font):
    """Halves the width of every box line glyph and stretches its height from
    the em box to the line's (ascender to descender), drawn again through a
    pen, so that lines meet those of the cells above and below."""
    hhea = font["hhea"]
    em_bottom, em_top = -120, 880  # the box lines' own extent in this font
    scale_y = (hhea.ascent - hhea.descent) / (em_top - em_bottom)
    shift_y = hhea.descent - em_bottom * scale_y
    cff = font["CFF "].cff
    top = cff[cff.fontNames[0]]
    glyphs = font.getGlyphSet()
    metrics = font["hmtx"]
    cmap = font.getBestCmap()
    for code in BOX_LINES:
        name = cmap.get(code)
        if name is None:
            continue
        width, _ = metrics[name]
        pen = T2CharStringPen(width // 2, glyphs)
        glyphs[name].draw(TransformPen(pen, (0.5, 0, 0, scale_y, 0, shift_y)))
        old = top.CharStrings[name]
        top.CharStrings[name] = pen.getCharString(private=old.private, globalSubrs=old.globalSubrs)
        metrics[name] = (width // 2, 0)


def main():
    font = face()
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.hinting = False
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in characters()])
    subsetter.subset(font)
    narrow_box_lines(font)
    font.flavor = "woff2"
    font.save(OUT)
    print(f"{OUT.name}: {OUT.stat().st_size} bytes")


if __name__ == "__main__":
    main()
