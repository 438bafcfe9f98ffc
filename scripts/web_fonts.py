#!/usr/bin/python3
"""Makes the browser build's fonts: the Simplified Chinese face of Noto Sans CJK cut down to every
character the game's own texts use plus GB2312, and DejaVu Sans cut down to the symbols the CJK
face lacks (such as the heart). The full face is 19.5 MB per weight; the cut is a few MB.

usage: web_fonts.py SOURCE_ROOT OUT_DIR
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CJK_SC_INDEX = 2
SYMBOLS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT_SUFFIXES = (".cpp", ".h", ".json", ".tsv", ".txt", ".md", ".html")


def game_characters(root):
    chars = set()
    for folder in ("game", "engine", "server", "assets", "apps"):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith(TEXT_SUFFIXES):
                    continue
                with open(os.path.join(base, name), encoding="utf-8", errors="ignore") as f:
                    chars.update(f.read())
    return {c for c in chars if ord(c) >= 0x20}


def gb2312_characters():
    chars = set()
    for hi in range(0xA1, 0xF8):
        for lo in range(0xA1, 0xFF):
            try:
                chars.add(bytes([hi, lo]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return chars


def cut(font, chars, out):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=sorted(ord(c) for c in chars))
    sub.subset(font)
    font.save(out)


def main():
    root, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    wanted = game_characters(root) | gb2312_characters() | {chr(c) for c in range(0x20, 0x7F)}
    cjk = TTCollection(CJK).fonts[CJK_SC_INDEX]
    covered = set(chr(c) for c in cjk.getBestCmap())
    cut(cjk, wanted & covered, os.path.join(out_dir, "velmora-cjk.otf"))
    symbols = TTFont(SYMBOLS)
    rest = {c for c in wanted - covered if ord(c) in symbols.getBestCmap()} | {" "}
    cut(symbols, rest, os.path.join(out_dir, "velmora-symbols.ttf"))
    missing = sorted(c for c in game_characters(root) - covered - rest if ord(c) > 0x7F and c.isprintable())
    if missing:
        print("web_fonts: characters no font has: " + " ".join("U+%04X" % ord(c) for c in missing[:20]))
    for name in ("velmora-cjk.otf", "velmora-symbols.ttf"):
        print("web_fonts: %s %d KB" % (name, os.path.getsize(os.path.join(out_dir, name)) // 1024))


if __name__ == "__main__":
    main()
