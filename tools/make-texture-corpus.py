#!/usr/bin/env python3
"""Writes the seed corpora of the compressed-texture fuzz targets (etc1_file, ktx_file,
ktx_zipped) and of the image decoder's (pixmap_decode) under fuzz/corpus/. Every seed is a small
valid file of its kind; the block bytes are arbitrary, since any 8 bytes form a decodable ETC1
block."""

import gzip
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")
ETC1_RGB8_OES = 0x8D64
IDENTIFIER = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])


def blocks(width, height, seed):
    count = ((width + 3) // 4) * ((height + 3) // 4)
    return bytes((seed * 37 + i * 11) & 0xFF for i in range(count * 8))


def counted_gzip(payload):
    return gzip.compress(struct.pack(">i", len(payload)) + payload, mtime=0)


def pkm(width, height, seed):
    header = b"PKM 10" + struct.pack(">HHHHH", 0, (width + 3) & ~3, (height + 3) & ~3, width, height)
    return header + blocks(width, height, seed)


def ktx(little, gl_type, gl_format, internal, width, height, faces, levels, images, key_value=b""):
    order = "<" if little else ">"
    fields = [0x04030201, gl_type, 1, gl_format, internal, 0x1907, width, height, 0, 0, faces, levels,
              len(key_value)]
    out = IDENTIFIER + struct.pack(order + "13I", *fields) + key_value
    for level in images:
        out += struct.pack(order + "I", len(level[0]))
        for face in level:
            out += face + bytes((4 - len(face) % 4) % 4)
    return out


def png(width, height, color_type, channels, seed):
    """A PNG of 8-bit samples, every row with filter 0 (none)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\x00" + bytes((seed + y * 29 + i * 7) & 0xFF for i in range(width * channels))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def bmp(width, height, bits, seed):
    """An uncompressed bottom-up BMP of 24 or 32 bits a pixel, rows padded to 4 bytes."""
    row = width * bits // 8
    stride = (row + 3) & ~3
    pixels = b"".join(bytes((seed + y * 13 + i * 5) & 0xFF for i in range(row)) + bytes(stride - row)
                      for y in range(height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def write(kind, name, data):
    folder = os.path.join(ROOT, kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    write("etc1_file", "square8.etc1", counted_gzip(pkm(8, 8, 1)))
    write("etc1_file", "odd30x20.etc1", counted_gzip(pkm(30, 20, 2)))
    write("etc1_file", "one1x1.etc1", counted_gzip(pkm(1, 1, 3)))

    etc1_levels = [[blocks(8, 8, 4)], [blocks(4, 4, 5)], [blocks(2, 2, 6)], [blocks(1, 1, 7)]]
    plain = {
        "etc1_levels_le.ktx": ktx(True, 0, 0, ETC1_RGB8_OES, 8, 8, 1, 4, etc1_levels),
        "etc1_generated_be.ktx": ktx(False, 0, 0, ETC1_RGB8_OES, 8, 8, 1, 0, etc1_levels[:1], b"key\x00val\x00\x00\x00"),
        "rgb2x2.ktx": ktx(True, 0x1401, 0x1907, 0x1907, 2, 2, 1, 1,
                          [[bytes([1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12])]]),
        "cube_rgba.ktx": ktx(True, 0x1401, 0x1908, 0x1908, 1, 1, 6, 1, [[bytes([f, f, f, 255]) for f in range(6)]]),
    }
    for name, data in plain.items():
        write("ktx_file", name, data)
        write("ktx_zipped", name.replace(".ktx", ".zktx"), counted_gzip(data))

    write("pixmap_decode", "gray3x2.png", png(3, 2, 0, 1, 1))
    write("pixmap_decode", "rgb5x3.png", png(5, 3, 2, 3, 2))
    write("pixmap_decode", "rgba4x4.png", png(4, 4, 6, 4, 3))
    write("pixmap_decode", "rgb3x3.bmp", bmp(3, 3, 24, 4))
    write("pixmap_decode", "rgba2x2.bmp", bmp(2, 2, 32, 5))
    return 0


if __name__ == "__main__":
    sys.exit(main())
