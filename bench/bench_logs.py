#!/usr/bin/env python3
"""Writes the large logs that the whole-run benchmarks time (the pictures
come from the build's gif_writer).

  bench_logs.py log PATH LINES KIND     a tester's log of 70-byte lines; KIND random
                                        (10% of the lines repeat an earlier CRC) or ascending
"""
import random
import sys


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
    if len(argv) != 5 or argv[1] != "log":
        sys.exit("usage: bench_logs.py log PATH LINES KIND")
    log(argv[2], int(argv[3]), argv[4])


if __name__ == "__main__":
    main(sys.argv)
