#!/usr/bin/env python3
"""Makes a shipped font from a DejaVu source font: only the glyphs the game can show, renamed.

Usage: subset_font.py IN.ttf OUT.ttf FAMILY

The game draws its own English and Russian texts, and text it does not control: player names on
the leaderboard, weekly game titles, typed cat names. So the subset keeps whole scripts rather
than the letters of the translations: every Latin block (accents of any European language,
Vietnamese), Greek, Cyrillic with its supplement, combining marks for decomposed input,
punctuation, currency, letter-like symbols, arrows, geometric shapes and the symbols people put in
names. Everything outside falls to the font's box glyph (.notdef, kept with its outline), which
SDL_ttf draws for any character a font lacks; U+FFFD is kept for the bytes it cannot decode.

Rendering is unchanged for every glyph kept: hinting instructions (fpgm, prep, cvt, glyph
programs, gasp), every OpenType feature (GSUB, GPOS, for HarfBuzz) and the legacy kern table (for
FreeType's kerning without HarfBuzz) stay. Glyph names (post) go: nothing draws by name.

The licence lets a modified font be distributed only under a name without "Bitstream" or "Vera"
(and, for the Arev glyphs, without "Tavmjong Bah" or "Arev"): the family becomes FAMILY in every
name record that names the font; the copyright, licence, version and maker records stay as they are.
"""
import io
import os
import sys

from fontTools import subset

UNICODES = ",".join([
    "U+0020-007E",  # Basic Latin
    "U+00A0-024F",  # Latin-1 Supplement, Latin Extended-A and -B
    "U+02B0-036F",  # spacing modifier letters, combining diacritical marks
    "U+0370-03FF",  # Greek and Coptic
    "U+0400-052F",  # Cyrillic, Cyrillic Supplement
    "U+1E00-1EFF",  # Latin Extended Additional
    "U+2000-206F",  # general punctuation (… — “ ” ‹ ›)
    "U+2070-209F",  # superscripts and subscripts
    "U+20A0-20CF",  # currency (€ ₽ ₴ ₸)
    "U+2100-218F",  # letter-like symbols (№ ™), number forms (½ Ⅻ)
    "U+2190-21FF",  # arrows
    "U+2212,U+221E",  # minus, infinity
    "U+25A0-25FF",  # geometric shapes (● ■ ▲)
    "U+2600-2606,U+2639-263C,U+2640,U+2642,U+2660-266F",  # ☀ ★ ☆ ☺ ♀ ♂ ♠ ♥ ♪ ♫
    "U+2713-2718,U+2764",  # ✓ ✔ ✗ ✘ ❤
    "U+FFFD",  # replacement character
])

# Name records that name the font (family, unique id, full name, PostScript name, typographic
# family); the subfamily ("Book", "Bold") is kept and appended where the source appends it.
RENAMED = (1, 3, 4, 6, 16)


def main(argv):
    if len(argv) != 4:
        print("usage: subset_font.py IN.ttf OUT.ttf FAMILY", file=sys.stderr)
        return 2
    source, out, family = argv[1:]
    opts = subset.Options()
    opts.layout_features = ["*"]
    opts.legacy_kern = True
    opts.hinting = True
    opts.notdef_outline = True
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.name_legacy = True
    opts.glyph_names = False
    opts.drop_tables += ["FFTM"]  # FontForge's timestamps
    font = subset.load_font(source, opts)
    old_family = font["name"].getDebugName(1)
    old_postscript = font["name"].getDebugName(6)
    subsetter = subset.Subsetter(opts)
    subsetter.populate(unicodes=subset.parse_unicodes(UNICODES))
    subsetter.subset(font)

    new_postscript = family.replace(" ", "")
    for record in font["name"].names:
        if record.nameID not in RENAMED:
            continue
        text = record.toUnicode()
        if record.nameID == 6:
            text = text.replace(old_postscript.split("-")[0], new_postscript)
        elif record.nameID == 3:
            text = text.replace(old_family, family) + " (subset of " + text + ")"
        else:
            text = text.replace(old_family, family)
        record.string = text
    font["name"].setName(
        "%s: a subset of %s %s (Latin, Greek, Cyrillic, punctuation and symbols), renamed as the "
        "licence asks of a modified font." % (family, old_family, font["name"].getDebugName(5).replace("Version ", "")),
        10, 3, 1, 0x409)
    for record in font["name"].names:
        if record.nameID in RENAMED:
            for word in ("Bitstream", "Vera", "Arev", "Tavmjong"):
                if word in record.toUnicode():
                    print("subset_font.py: %s still names %s" % (word, record.toUnicode()), file=sys.stderr)
                    return 1

    buf = io.BytesIO()
    subset.save_font(font, buf, opts)
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(buf.getvalue())
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
