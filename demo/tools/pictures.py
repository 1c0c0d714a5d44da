#!/usr/bin/env python3
"""Draws the demo store's pictures: three posters and a picture per menu item.

Usage: pictures.py <working-folder>   (writes poster/*.jpg and menu/*.jpg that are missing)

Each picture is a baseline JPEG drawn in 8x8 cells of one colour each, so the encoder only needs
the DC coefficient of every block: no image library is required.
"""
import os
import struct
import sys

# A 3x5 font for the few characters the pictures show.
FONT = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    "K": ["101", "101", "110", "101", "101"], "V": ["101", "101", "101", "101", "010"],
    "M": ["101", "111", "111", "101", "101"], "S": ["111", "100", "111", "001", "111"],
    " ": ["000", "000", "000", "000", "000"],
}

# Standard luminance DC table (JPEG Annex K), used for all three components.
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
# An AC table with the one symbol the pictures use: end of block.
AC_BITS = [1] + [0] * 15
AC_VALS = [0x00]


def huffman_codes(bits, vals):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0x00)  # byte stuffing
                self.acc, self.n = 0, 0

    def flush(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def encode_jpeg(cells):
    """cells: rows of (r, g, b) colours, one per 8x8 block."""
    rows, cols = len(cells), len(cells[0])
    dc_codes = huffman_codes(DC_BITS, DC_VALS)
    ac_codes = huffman_codes(AC_BITS, AC_VALS)
    bits = BitWriter()
    previous = [0, 0, 0]
    for row in cells:
        for r, g, b in row:
            y = 0.299 * r + 0.587 * g + 0.114 * b
            cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
            cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
            for c, value in enumerate((y, cb, cr)):
                dc = int(round(8 * (min(255.0, max(0.0, value)) - 128)))  # quantiser 1
                diff = dc - previous[c]
                previous[c] = dc
                size = abs(diff).bit_length()
                code, length = dc_codes[size]
                bits.put(code, length)
                if size:
                    bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
                code, length = ac_codes[0x00]
                bits.put(code, length)
    data = bits.flush()
    out = b"\xFF\xD8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"\x00" + bytes([1] * 64))
    out += segment(0xC0, struct.pack(">BHHB", 8, rows * 8, cols * 8, 3)
                   + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    out += segment(0xC4, b"\x00" + bytes(DC_BITS) + bytes(DC_VALS))
    out += segment(0xC4, b"\x10" + bytes(AC_BITS) + bytes(AC_VALS))
    out += segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00")
    return out + data + b"\xFF\xD9"


def picture(cols, rows, top, bottom, text, ink, plate=None):
    cells = []
    for y in range(rows):
        t = y / max(1, rows - 1)
        colour = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        cells.append([colour] * cols)
    if plate:
        cx, cy, radius = cols / 2, rows * 0.42, min(cols, rows) * 0.3
        for y in range(rows):
            for x in range(cols):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius ** 2:
                    cells[y][x] = plate
    width = len(text) * 4 - 1
    x0, y0 = (cols - width) // 2, rows - 7
    for i, ch in enumerate(text):
        for dy, line in enumerate(FONT.get(ch, FONT[" "])):
            for dx, on in enumerate(line):
                if on == "1" and 0 <= y0 + dy < rows:
                    cells[y0 + dy][x0 + i * 4 + dx] = ink
    return encode_jpeg(cells)


POSTERS = {
    "001.jpg": ((200, 40, 40), (250, 170, 60), "KV 001", (255, 255, 255), (250, 230, 200)),
    "002.jpg": ((30, 90, 160), (120, 200, 230), "KV 002", (255, 255, 255), (255, 250, 240)),
    "003.jpg": ((40, 120, 60), (170, 220, 120), "KV 003", (255, 255, 255), (240, 250, 220)),
}

MENU = {
    "M0101": ((120, 40, 20), (200, 90, 40), (240, 120, 60)),
    "M0102": ((150, 30, 30), (220, 80, 60), (250, 220, 200)),
    "M0103": ((30, 90, 30), (90, 170, 80), (60, 160, 60)),
    "M0104": ((90, 50, 20), (180, 120, 70), (230, 200, 170)),
    "M0201": ((90, 50, 30), (170, 110, 70), (200, 150, 100)),
    "M0202": ((100, 60, 30), (190, 140, 90), (140, 80, 40)),
    "M0203": ((200, 150, 40), (240, 210, 120), (250, 200, 120)),
    "M0301": ((110, 70, 40), (210, 170, 130), (190, 150, 110)),
    "M0302": ((200, 190, 60), (250, 240, 150), (240, 230, 120)),
    "M0303": ((110, 140, 40), (200, 220, 120), (180, 200, 90)),
    "M0304": ((120, 40, 20), (200, 110, 60), (170, 70, 30)),
}


def write_missing(path, make):
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(make())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pictures.py <working-folder>")
    root = sys.argv[1]
    for name, (top, bottom, text, ink, plate) in POSTERS.items():
        write_missing(os.path.join(root, "poster", name),
                      lambda: picture(48, 27, top, bottom, text, ink, plate))
    for code, (top, bottom, plate) in MENU.items():
        write_missing(os.path.join(root, "menu", code + ".jpg"),
                      lambda: picture(24, 18, top, bottom, code[1:], (255, 255, 255), plate))


if __name__ == "__main__":
    main()
