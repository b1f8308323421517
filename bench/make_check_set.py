#!/usr/bin/env python3
"""Makes the picture set that bench/check_bench.sh times `vexlo --check` on.

    python3 bench/make_check_set.py SAMPLES_DIR GIF_WRITER OUT_DIR [COUNT]

COUNT pictures (default 10,000) in OUT_DIR, 100 to a folder, in the sizes
uploads have: mostly 10 to 500 KB (the bundled samples that decode whole),
now and then one of about 1 MB and one of 2.7 MB, and a few animations of
several MB made by the test builder (gif_writer frames). Each copy of a
sample gets a comment of its own in front of its trailer, so that no two
pictures are the same file and each is a good GIF still.
"""
import os
import subprocess
import sys

# Samples in the sizes of most uploads, and the larger ones and how often
# they come (one in every N pictures).
# (the list repeats a name to make it more frequent: the set's pictures
# are then 56 KB on average).
COMMON = (["hopper.gif", "fire.gif", "video-001.interlaced.gif", "large-comment.gif"] * 3 +
          ["welcome2.gif", "rotating-squares.gif", "solid2.gif", "icc-color-profile.gif"] * 2 +
          ["moon_impact.gif", "waves.gif", "iss634.gif"])
RARE = [("harvesters.gif", 200), ("rock.gif", 250), ("flanimatedimage-demo-player.gif", 1000)]
ANIMATIONS = 12  # of 2 to 6 MB each, from the builder


def main():
    samples, writer, out = sys.argv[1], sys.argv[2], sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 10000
    pictures = {}
    for name in COMMON + [name for name, _ in RARE]:
        data = open(os.path.join(samples, name), "rb").read()
        data = data[: data.rfind(b"\x3b") + 1]  # without the bytes some samples hold after their trailer
        if not data:
            sys.exit(f"{name} has no trailer")
        pictures[name] = data
    os.makedirs(out, exist_ok=True)
    total = 0
    for k in range(count):
        folder = os.path.join(out, f"area{k // 100:03d}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"pic{k:05d}.gif")
        comment = f"set picture {k}".encode()
        if k % max(count // ANIMATIONS, 1) == 7:
            subprocess.run([writer, "frames", path, str(2 + k % 5)], check=True)
            data = open(path, "rb").read()
        else:
            name = COMMON[k % len(COMMON)]
            for rare, every in RARE:
                if k % every == every - 1:
                    name = rare
            data = pictures[name]
        data = data[:-1] + b"\x21\xfe" + bytes([len(comment)]) + comment + b"\x00\x3b"
        with open(path, "wb") as f:
            f.write(data)
        total += len(data)
    print(f"{count} pictures, {total} bytes in {out}")


main()
