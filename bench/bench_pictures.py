#!/usr/bin/env python3
"""Writes the large GIF files and logs that the whole-run benchmarks time.

  bench_pictures.py frames PATH MEGABYTES   256 x 256 frames of real LZW data,
                                            255-byte sub-blocks, as animations are laid out
  bench_pictures.py tiny PATH FRAMES        1 x 1 frames, each behind a graphic control
                                            extension: the walk is all block headers
  bench_pictures.py bytes PATH MEGABYTES    one image whose data is all one-byte sub-blocks
  bench_pictures.py log PATH LINES KIND     a tester's log of 70-byte lines; KIND random
                                            (10% of the lines repeat an earlier CRC) or ascending

Sizes are decimal megabytes. Every picture ends with its trailer and holds
nothing after it, so that a test and report leaves it as it was. The bytes
are written in large repeated pieces, so a 2 GB file takes seconds.
"""
import random
import struct
import sys

PIECE = 8 * 1000 * 1000


def sub_blocks(data, size=255):
    out = bytearray()
    for at in range(0, len(data), size):
        piece = data[at:at + size]
        out += bytes([len(piece)]) + piece
    return bytes(out + b"\0")


def lzw_literals(pixels):
    """8-bit pixels as 9-bit literal codes, a clear code every 254 of them."""
    out, acc, bits = bytearray(), 0, 0

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8

    for i, p in enumerate(pixels):
        if i % 254 == 0:
            put(256)
        put(p)
    put(257)
    if bits:
        out.append(acc & 255)
    return bytes(out)


def graphic_control(delay=4):
    return b"\x21\xF9\x04\x04" + struct.pack("<H", delay) + b"\x00\x00"


def image_descriptor(width, height):
    return b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)


def header(width, height):
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + bytes(i % 256 for i in range(768))
    return head + b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"


def write_repeated(f, unit, count):
    """Writes unit count times, in pieces of about PIECE bytes."""
    per_piece = max(1, PIECE // len(unit))
    piece = unit * per_piece
    while count >= per_piece:
        f.write(piece)
        count -= per_piece
    f.write(unit * count)


def frames(path, megabytes):
    target = megabytes * 1000 * 1000
    w = h = 256
    units = []
    for k in range(4):
        pixels = bytes((x + y + k * 37) % 256 for y in range(h) for x in range(w))
        units.append(graphic_control() + image_descriptor(w, h) + b"\x08" + sub_blocks(lzw_literals(pixels)))
    unit = b"".join(units)
    head = header(w, h)
    with open(path, "wb") as f:
        f.write(head)
        count = (target - len(head) - 1) // len(unit)
        write_repeated(f, unit, count)
        f.write(b";")


def tiny(path, count):
    # Clear code, pixel 0, end code as 3-bit codes: 0x44 0x01.
    unit = graphic_control() + image_descriptor(1, 1) + b"\x02" + b"\x02\x44\x01\x00"
    with open(path, "wb") as f:
        f.write(header(1, 1))
        write_repeated(f, unit, count)
        f.write(b";")


def one_byte_sub_blocks(path, megabytes):
    target = megabytes * 1000 * 1000
    head = header(256, 256) + image_descriptor(256, 256) + b"\x08"
    with open(path, "wb") as f:
        f.write(head)
        count = (target - len(head) - 2) // 2
        write_repeated(f, bytes(b for i in range(256) for b in (1, i)), count // 256)
        f.write(bytes(b for i in range(count % 256) for b in (1, i)))
        f.write(b"\x00;")


def log(path, lines, kind):
    """60 bytes of entry text, eight hexadecimal digits, CR LF as the end field."""
    rng = random.Random(20240101)
    seen = []
    with open(path, "wb") as f:
        batch = []
        for i in range(1, lines + 1):
            if kind == "ascending":
                crc = i * 4294967295 // (lines + 1)
            elif seen and rng.random() < 0.10:
                crc = seen[rng.randrange(len(seen))]
            else:
                crc = rng.getrandbits(32)
                seen.append(crc)
            entry = ("PIC%07d.GIF  uploaded by caller %d" % (i, i % 977)).ljust(60)
            batch.append("%s%08X\r\n" % (entry, crc))
            if len(batch) == 100000:
                f.write("".join(batch).encode("ascii"))
                batch.clear()
        f.write("".join(batch).encode("ascii"))


def main(argv):
    kind, path = argv[1], argv[2]
    if kind == "frames":
        frames(path, int(argv[3]))
    elif kind == "tiny":
        tiny(path, int(argv[3]))
    elif kind == "bytes":
        one_byte_sub_blocks(path, int(argv[3]))
    elif kind == "log":
        log(path, int(argv[3]), argv[4])
    else:
        sys.exit("unknown kind: " + kind)


if __name__ == "__main__":
    main(sys.argv)
