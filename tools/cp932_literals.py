#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Copies a C++ source with its narrow literals in code page 932.

The program is built with `-fexec-charset=CP932`, so a literal such as "おわり"
in the UTF-8 source is Shift-JIS at run time. Compilers without that option
build from a copy made here instead: every non-ASCII character inside an
ordinary string or character literal becomes octal escapes of its CP932
bytes (octal, as a hex escape would run on into a following hex digit).
Comments, identifiers and prefixed literals (u8, u, U, L) are copied as they
are; a raw string with non-ASCII characters becomes an ordinary literal.

Usage: cp932_literals.py INPUT OUTPUT
"""

import os
import re
import sys

ENCODING = "cp932"

# A prefix directly before a quote; only literals without one are narrow in
# the execution character set.
_PREFIX = re.compile(r"(u8|u|U|L)?(R)?$")
_IDENTIFIER_CHAR = re.compile(r"[A-Za-z0-9_]")
_OPENER = re.compile(r"[\"'/]")


class ConversionError(Exception):
    pass


def octal_escapes(char):
    try:
        data = char.encode(ENCODING)
    except UnicodeEncodeError as error:
        raise ConversionError(f"{char!r} (U+{ord(char):04X}) has no code page 932 form") from error
    return "".join(f"\\{byte:03o}" for byte in data)


_UNIVERSAL = re.compile(r"\\(?:u([0-9A-Fa-f]{4})|U([0-9A-Fa-f]{8}))")


def escape_narrow(literal):
    """An ordinary literal with its characters in code page 932: non-ASCII
    characters and universal character names become octal escapes, other
    escapes are kept as they are."""
    out = []
    i = 0
    while i < len(literal):
        c = literal[i]
        if c == "\\":
            universal = _UNIVERSAL.match(literal, i)
            if universal:
                out.append(octal_escapes(chr(int(universal.group(1) or universal.group(2), 16))))
                i = universal.end()
            else:
                out.append(literal[i:i + 2])
                i += 2
        else:
            out.append(c if ord(c) < 0x80 else octal_escapes(c))
            i += 1
    return "".join(out)


def escape_raw(body):
    """The content of a raw string as the body of an ordinary literal."""
    out = []
    for c in body:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif ord(c) < 0x80:
            out.append(c)
        else:
            out.append(octal_escapes(c))
    return "".join(out)


def literal_prefix(text, quote):
    """The encoding prefix and raw flag of the literal whose quote is at `quote`."""
    start = quote
    while start > 0 and _IDENTIFIER_CHAR.match(text[start - 1]):
        start -= 1
    word = text[start:quote]
    match = _PREFIX.search(word)
    # The prefix must be the whole word: `foo"x"` is no prefixed literal.
    if match and match.start() == 0:
        return match.group(1) or "", bool(match.group(2))
    return "", False


def in_number(text, pos):
    """Whether the quote at `pos` is a digit separator (1'000)."""
    start = pos
    while start > 0 and re.match(r"[0-9A-Za-z_.']", text[start - 1]):
        start -= 1
    return start < pos and text[start].isdigit()


def end_of_quoted(text, pos, quote):
    """Index just past the closing `quote` of the literal opened at `pos`."""
    i = pos + 1
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == quote:
            return i + 1
        if c == "\n":
            break
        i += 1
    raise ConversionError(f"unterminated literal at offset {pos}")


def convert(text):
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(text[i:end])
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise ConversionError(f"unterminated comment at offset {i}")
            out.append(text[i:end + 2])
            i = end + 2
        elif c == '"':
            prefix, raw = literal_prefix(text, i)
            if raw:
                open_paren = text.find("(", i)
                delimiter = text[i + 1:open_paren]
                close = text.find(")" + delimiter + '"', open_paren)
                if open_paren < 0 or close < 0:
                    raise ConversionError(f"unterminated raw string at offset {i}")
                body = text[open_paren + 1:close]
                end = close + len(delimiter) + 2
                if prefix or body.isascii():
                    out.append(text[i:end])
                else:
                    # Drop the R already copied with the identifier characters.
                    out[-1] = out[-1][:-1]
                    out.append('"' + escape_raw(body) + '"')
                i = end
            else:
                end = end_of_quoted(text, i, '"')
                body = text[i:end]
                out.append(body if prefix else escape_narrow(body))
                i = end
        elif c == "'" and not in_number(text, i):
            prefix, _ = literal_prefix(text, i)
            end = end_of_quoted(text, i, "'")
            body = text[i:end]
            out.append(body if prefix else escape_narrow(body))
            i = end
        else:
            # Copy up to the next character that may open a literal or comment.
            match = _OPENER.search(text, i + 1)
            end = match.start() if match else n
            out.append(text[i:end])
            i = end
    return "".join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, target = argv[1], argv[2]
    with open(source, encoding="utf-8", newline="") as f:
        text = f.read()
    try:
        converted = convert(text)
    except ConversionError as error:
        sys.stderr.write(f"{source}: {error}\n")
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, "w", encoding="utf-8", newline="") as f:
        f.write(converted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
