#!/usr/bin/python3
"""Writes the oversized-image fixtures of the image tests: files of a few
dozen bytes whose headers claim an image far over the pixel budget, with just
enough behind the header for a decoder to start on it, and one whole image
too large for an rgba reply. Run it in this folder;
the files it writes are kept in the repository."""

import struct
import zlib


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height):
    # RGB, 8 bits; one row of data where the header promises `height`.
    row = b"\0" + b"\0" * (3 * width)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(row, 9)) + png_chunk(b"IEND", b""))


def gif(width, height):
    # A logical screen and one image of that size, a two-colour table and a
    # few bytes of picture data.
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x44\x01\x00\x3b")


def bmp(width, height):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + 16, 0, 0, 14 + len(info)) + info + b"\0" * 16


def jpeg(width, height):
    # Baseline, one component: a quantisation table, one-code Huffman tables,
    # the frame and scan headers, and a byte of scan data.
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    one_code = bytes([1] + [0] * 15) + b"\0"
    return (b"\xff\xd8" + segment(0xDB, b"\0" + b"\1" * 64)
            + segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + segment(0xC4, b"\x00" + one_code) + segment(0xC4, b"\x10" + one_code)
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + b"\x00\xff\xd9")


def whole_png(width, height):
    # RGB, 8 bits, every row present: a real image, black, that compresses to little.
    rows = (b"\0" + b"\0" * (3 * width)) * height
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


FIXTURES = {
    # Within the pixel budget, but more than one rgba reply may carry.
    "reply-2049x2048.png": whole_png(2049, 2048),
    "oversized-8193.png": png(8193, 8193),
    "oversized-10000.gif": gif(10000, 10000),
    "oversized-10000.bmp": bmp(10000, 10000),
    "oversized-10000.jpg": jpeg(10000, 10000),
}

if __name__ == "__main__":
    for name, data in FIXTURES.items():
        with open(name, "wb") as out:
            out.write(data)
