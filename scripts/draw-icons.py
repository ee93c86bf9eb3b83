#!/usr/bin/env python3
"""Draws the 16-colour bitmaps of the library as BMP files: the five 16x16 tree icons of the
security templates, the two 16x16 glyphs of the template designer's tool buttons and the two
32x32 palette bitmaps of the design host.

Each picture is a grid of letters, one letter a pixel, each letter a colour of the standard
16-colour palette. Run it to regenerate resources/*.bmp after changing a picture; with
--preview DIR it also writes enlarged PNG copies for looking at them.
"""
import struct
import sys
import zlib
from pathlib import Path

PALETTE = [  # the standard 16 colours, index: (r, g, b)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
LETTERS = {'k': 0, 'm': 1, 'g': 2, 'o': 3, 'n': 4, 'p': 5, 't': 6, 's': 7,
           'd': 8, 'r': 9, 'l': 10, 'y': 11, 'b': 12, 'f': 13, 'c': 14, '.': 15}

ICONS = {
    # head and shoulders of a person
    'TUSER': [
        "................",
        "......kkkk......",
        ".....koyyyk.....",
        "....koyyyyyk....",
        "....koyyyyyk....",
        "....koyyyyyk....",
        ".....koyyyk.....",
        "......kook......",
        "....kkkyykkk....",
        "...knnbbbbbnk...",
        "..knbbbbbbbbnk..",
        "..knbbbbbbbbnk..",
        "..knbbbnbbbbnk..",
        "..knbbbnbbbbnk..",
        "..kkkkkkkkkkkk..",
        "................",
    ],
    # an open hand, fingers up
    'THAND': [
        "................",
        ".....kk.........",
        "..kk.kyk.kk.....",
        ".kyk.kyk.kyk....",
        ".kyk.kyk.kyk....",
        ".kyk.kyk.kyk..kk",
        ".kyk.kyk.kyk.kyk",
        ".kyykyyykyyk.kyk",
        ".kyyyyyyyyyykyk.",
        ".kyyyyyyyyyyyk..",
        ".kyyyyyyyyyyok..",
        "..kyyyyyyyyyk...",
        "..kyyyyyyyyok...",
        "...kyyyyyyok....",
        "....kkkkkkk.....",
        "................",
    ],
    # a small hierarchy of boxes joined by lines
    'TCATEGORY': [
        "................",
        ".kkkkk..........",
        ".kyyyk..........",
        ".kyyyk..........",
        ".kkkkk..........",
        "...d............",
        "...d....kkkkk...",
        "...dddddktttk...",
        "...d....ktttk...",
        "...d....kkkkk...",
        "...d............",
        "...d....kkkkk...",
        "...dddddktttk...",
        "........ktttk...",
        "........kkkkk...",
        "................",
    ],
    # a key lying on its side
    'TPASSWORD': [
        "................",
        "................",
        "................",
        "..kkkk..........",
        ".kyyyyk.........",
        "kyykkyyk........",
        "kyk..kykkkkkkkkk",
        "kyk..kyyyyyyyyyk",
        "kyykkyykkkykkyk.",
        ".kyyyyk...k..kk.",
        "..kkkk..........",
        "................",
        "................",
        "................",
        "................",
        "................",
    ],
    # a check mark
    'TCHECKABLE': [
        "................",
        "................",
        "..............g.",
        ".............gl.",
        "............glg.",
        "...........glg..",
        "..g.......glg...",
        ".glg.....glg....",
        ".gllg...glg.....",
        "..gllg.glg......",
        "...gllglg.......",
        "....glllg.......",
        ".....glg........",
        "......g.........",
        "................",
        "................",
    ],
    # tool button of the template designer: a turning arrow, for rebuilding the template
    'TBUILDTEMPLATE': [
        "................",
        "................",
        "......gggg......",
        "....ggllllgg....",
        "...gllggggllg...",
        "..gllg....gllg..",
        "..glg......glg..",
        "..llg......gll..",
        "..llg....ggglggg",
        "..glg.....glllg.",
        "..gllg.....glg..",
        "...gllg.....g...",
        "....ggllg.......",
        "......ggg.......",
        "................",
        "................",
    ],
    # tool button of the template designer: a red cross, for emptying the template
    'TCLEARTEMPLATE': [
        "................",
        "................",
        "..mm........mm..",
        ".mrrm......mrrm.",
        ".mrrrm....mrrrm.",
        "..mrrrm..mrrrm..",
        "...mrrrmmrrrm...",
        "....mrrrrrrm....",
        ".....mrrrrm.....",
        "....mrrrrrrm....",
        "...mrrrmmrrrm...",
        "..mrrrm..mrrrm..",
        ".mrrrm....mrrrm.",
        ".mrrm......mrrm.",
        "..mm........mm..",
        "................",
    ],
    # palette: a shield with a keyhole, for the security component
    'TGKSECURITY': [
        "................................",
        "................................",
        "....kkkkkkkkkkkkkkkkkkkkkkkk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbbbnnnnnnnnnnnk....",
        "....kcbbbbbbbbyyyynnnnnnnnnk....",
        "....kcbbbbbbbyykkyynnnnnnnnk....",
        "....kcbbbbbbbyykkyynnnnnnnnk....",
        "....kcbbbbbbbyykkyynnnnnnnnk....",
        "....kcbbbbbbbyykkyynnnnnnnnk....",
        "....kcbbbbbbbbykkynnnnnnnnnk....",
        "....kcbbbbbbbbykkynnnnnnnnnk....",
        "....kcbbbbbbbbykkynnnnnnnnnk....",
        "....kcbbbbbbbbykkynnnnnnnnnk....",
        ".....kcbbbbbbbykkynnnnnnnnk.....",
        ".....kcbbbbbbbyyyynnnnnnnnk.....",
        ".....kcbbbbbbbyyyynnnnnnnnk.....",
        ".....kcbbbbbbbbbnnnnnnnnnnk.....",
        "......kcbbbbbbbbnnnnnnnnnk......",
        "......kcbbbbbbbbnnnnnnnnnk......",
        ".......kcbbbbbbbnnnnnnnnk.......",
        "........kbbbbbbbnnnnnnnk........",
        ".........kbbbbbbnnnnnnk.........",
        "..........kbbbbbnnnnnk..........",
        "............kbbbnnnk............",
        "................................",
        "................................",
    ],
    # palette: a list of commands and a padlock, for the secured action list
    'TGKACTIONLIST': [
        "................................",
        "...kkkkkkkkkkkkkkkkkkkkk........",
        "...k...................k........",
        "...k...................k........",
        "...k...................k........",
        "...k..rrr..............k........",
        "...k..rrr..dddddddddd..k........",
        "...k..rrr..............k........",
        "...k...................k........",
        "...k...................k........",
        "...k..ggg..............k........",
        "...k..ggg..dddddddddd..k........",
        "...k..ggg..............k........",
        "...k...................k........",
        "...k...................k........",
        "...k..bbb..............k........",
        "...k..bbb..dddddddddd..k........",
        "...k..bbb............dddddd.....",
        "...k................dd.k..dd....",
        "...k...............dd..k...dd...",
        "...k..ttt..........dd..k...dd...",
        "...k..ttt..ddddddkkkkkkkkkkkkkk.",
        "...k..ttt........kyyyyyyyyyyyyk.",
        "...k.............kyyyyyyyyyyyyk.",
        "...k.............kyyyyykkyyyyyk.",
        "...k.............kyyyyykkyyyyyk.",
        "...k.............kyyyyykkyyyyyk.",
        "...kkkkkkkkkkkkkkkyyyyykkyyyyyk.",
        ".................kyyyyyyyyyyyyk.",
        ".................kyyyyyyyyyyyyk.",
        ".................kkkkkkkkkkkkkk.",
        "................................",
    ],
}


def bmp4(rows):
    """A complete 4-bit BMP file: file header, information header, palette, bottom-up rows."""
    width, height = len(rows[0]), len(rows)
    stride = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        assert len(row) == width, row
        line = bytearray()
        for x in range(0, width, 2):
            line.append((LETTERS[row[x]] << 4) | LETTERS[row[x + 1]])
        pixels += line + bytes(stride - len(line))
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return header + info + palette + bytes(pixels)


def png(rows, scale=12):
    """An enlarged RGB PNG of a picture, for looking at it."""
    raw = bytearray()
    for row in rows:
        line = bytearray(b'\0')
        for ch in row:
            line += bytes(PALETTE[LETTERS[ch]]) * scale
        raw += bytes(line) * scale

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', len(rows[0]) * scale, len(rows) * scale, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b''))


def main():
    out = Path(__file__).resolve().parent.parent / 'resources'
    preview = Path(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] == '--preview' else None
    for name, rows in ICONS.items():
        (out / f'{name}.bmp').write_bytes(bmp4(rows))
        if preview:
            preview.mkdir(parents=True, exist_ok=True)
            (preview / f'{name}.png').write_bytes(png(rows))


if __name__ == '__main__':
    main()
