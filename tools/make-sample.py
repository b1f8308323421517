#!/usr/bin/env python3
"""Writes samples/WELCOME.GIF, the picture that tools/try-vexlo brands a copy of.

A 96 x 48 GIF87a with a 16-colour palette: diagonal colour bands and a
comment block, coded with literal LZW codes only (a clear code whenever the
code width would grow), so that any GIF decoder reads it.
"""
import os
import struct

WIDTH, HEIGHT, BITS = 96, 48, 4


def lzw_literal(indexes, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes, since_clear = [clear], 0
    for index in indexes:
        # Without a clear code the decoder's table would grow past this width.
        if since_clear == (1 << width) - (1 << min_code_size) - 2:
            codes.append(clear)
            since_clear = 0
        codes.append(index)
        since_clear += 1
    codes.append(end)
    out, acc, nbits = bytearray(), 0, 0
    for code in codes:
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out + b"\0")


palette = bytearray()
for i in range(16):
    palette += bytes([(i * 53) % 256, (i * 97 + 40) % 256, (255 - i * 16) % 256])
pixels = [((x // 6) + (y // 6)) % 16 for y in range(HEIGHT) for x in range(WIDTH)]

gif = bytearray(b"GIF87a")
gif += struct.pack("<HHBBB", WIDTH, HEIGHT, 0x80 | 0x30 | (BITS - 1), 0, 0)
gif += palette
gif += b"\x21\xfe" + sub_blocks(b"Welcome to the board!")
gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
gif += bytes([BITS]) + sub_blocks(lzw_literal(pixels, BITS))
gif += b"\x3b"

target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "WELCOME.GIF")
with open(target, "wb") as f:
    f.write(gif)
print(f"{target}: {len(gif)} bytes")
