#!/usr/bin/env python3
"""Writes resources/icons/dark/*.svg from resources/icons/*.svg: every dark colour of a
picture is lightened (hue kept), so that the toolbar stays readable on a dark palette.
Run after changing a picture; the output is kept in the repository."""
import colorsys
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent / "resources" / "icons"


def lighten(match):
    value = match.group(1)
    r, g, b = (int(value[i:i + 2], 16) / 255 for i in (0, 2, 4))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    if l >= 0.5:
        return match.group(0)
    # Dark ink becomes light ink: the darker it was, the lighter it gets.
    l = 0.92 - l * 0.55
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    return "#%02x%02x%02x" % tuple(round(c * 255) for c in (r, g, b))


for source in sorted(root.glob("*.svg")):
    text = re.sub(r"#([0-9a-fA-F]{6})\b", lighten, source.read_text(encoding="utf-8"))
    (root / "dark" / source.name).write_text(text, encoding="utf-8")
