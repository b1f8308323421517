#!/usr/bin/env python3
"""How close the picture view comes to the picture, against chafa.

For every picture of a folder whose images all decode whole (Pillow's own
decoder, through tests/support/pillow_indexes.py), the first image is
composed on its logical screen here (position, local or global table,
interlace, transparency as the background colour or black) and scaled to the
view's grid by area averaging (Pillow's box filter). Vexlo's view (`vexlo
--show` in tmux at 80 x 25, TERM=xterm-256color, and with
COLORTERM=truecolor) and chafa's rendering (`chafa --symbols=vhalf
--size=80x24 --colors=256` and `--colors=full`, its background for
transparent pixels set to the picture's) are read back into pixels, each
cell's two colours, and compared with the picture averaged to the same grid
(each renderer's own grid size). The table gives the mean colour error (the
RGB distance per half cell) of each.

    python3 bench/picture_quality.py BUILD_DIR [FOLDER]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

# The 256 colours of xterm: the 16 system colours, the cube, the greys.
SYSTEM = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
          (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
          (255, 0, 255), (0, 255, 255), (255, 255, 255)]
LEVELS = [0, 95, 135, 175, 215, 255]


def palette(n):
    if n < 16:
        return SYSTEM[n]
    if n >= 232:
        v = 8 + 10 * (n - 232)
        return (v, v, v)
    n -= 16
    return (LEVELS[n // 36], LEVELS[n // 6 % 6], LEVELS[n % 6])


def chain(data, at):
    """The data of a sub-block chain and the offset after it (None: cut)."""
    out = bytearray()
    while at < len(data):
        size = data[at]
        if size == 0:
            return bytes(out), at + 1
        out += data[at + 1:at + 1 + size]
        at += size + 1
    return bytes(out), None


def first_image(path):
    """The first image's facts: screen size, background, position, size,
    table, interlace, transparency; None when there is none."""
    data = open(path, "rb").read()
    if len(data) < 13 or data[:6] not in (b"GIF87a", b"GIF89a"):
        return None
    width, height = data[6] | data[7] << 8, data[8] | data[9] << 8
    flags = data[10]
    at = 13
    global_table = None
    if flags & 0x80:
        size = 3 * (2 << (flags & 7))
        global_table = data[at:at + size]
        at += size
    background = (0, 0, 0)
    if global_table is not None and 3 * data[11] + 2 < len(global_table):
        i = 3 * data[11]
        background = tuple(global_table[i:i + 3])
    transparent = None
    while at < len(data):
        if data[at] == 0x21:
            label = data[at + 1]
            if label == 0xF9 and data[at + 2] >= 4 and data[at + 3] & 1:
                transparent = data[at + 6]
            _, at = chain(data, at + 2)
            if at is None:
                return None
        elif data[at] == 0x2C:
            d = data[at + 1:at + 10]
            left, top = d[0] | d[1] << 8, d[2] | d[3] << 8
            w, h = d[4] | d[5] << 8, d[6] | d[7] << 8
            table = global_table
            at += 10
            if d[8] & 0x80:
                size = 3 * (2 << (d[8] & 7))
                table = data[at:at + size]
                at += size
            return dict(width=width, height=height, background=background, left=left, top=top, w=w, h=h,
                        table=table, interlaced=bool(d[8] & 0x40), transparent=transparent,
                        data_offset=at + 1)
        else:
            return None
    return None


def pillow_whole(path):
    """Pillow's indexes of the first image, when every image decodes whole."""
    out = subprocess.run([sys.executable, os.path.join(SOURCE, "tests/support/pillow_indexes.py"), path],
                         capture_output=True, text=True).stdout.split("\n")
    images = [line.split() for line in out if line.strip()]
    if not images or any(len(i) < 4 or i[3] != "whole" for i in images):
        return None
    return bytes.fromhex(images[0][4]) if len(images[0]) > 4 else b""


def reference(path):
    """The first image composed on the logical screen, as RGB."""
    facts = first_image(path)
    indexes = pillow_whole(path)
    if facts is None or indexes is None or facts["width"] == 0 or facts["height"] == 0:
        return None, None
    screen = Image.new("RGB", (facts["width"], facts["height"]), facts["background"])
    w, h = facts["w"], facts["h"]
    rows = list(range(h))
    if facts["interlaced"]:
        rows = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
    table = facts["table"] or bytes(range(256)) * 3
    pixels = screen.load()
    for n, y in enumerate(rows):
        sy = facts["top"] + y
        if sy >= facts["height"]:
            continue
        for x in range(w):
            sx = facts["left"] + x
            if sx >= facts["width"]:
                continue
            index = indexes[n * w + x]
            if index == facts["transparent"]:
                continue
            i = 3 * index
            pixels[sx, sy] = tuple(table[i:i + 3]) if i + 2 < len(table) else (0, 0, 0)
    return screen, facts["background"]


def fit(width, height, columns=80, rows=48):
    scale = min(columns / width, rows / height)
    return (min(columns, max(1, int(width * scale + 0.5))), min(rows, max(1, int(height * scale + 0.5))))


def cells(text):
    """(character, fg, bg) of each cell, row by row; colours as RGB or None."""
    fg = bg = None
    grid = []
    for line in text.split("\n"):
        row = []
        for sgr, char in re.findall(r"\x1b\[([0-9;?]*)[a-zA-Z]|(.)", line):
            if char:
                row.append((char, fg, bg))
                continue
            if "?" in sgr:
                continue
            params = [int(p) if p else 0 for p in sgr.split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    value = palette(params[i + 2])
                    i += 2
                    fg, bg = (value, bg) if p == 38 else (fg, value)
                elif p in (38, 48) and i + 4 < len(params) and params[i + 1] == 2:
                    value = tuple(params[i + 2:i + 5])
                    i += 4
                    fg, bg = (value, bg) if p == 38 else (fg, value)
                elif 30 <= p <= 37:
                    fg = SYSTEM[p - 30]
                elif 40 <= p <= 47:
                    bg = SYSTEM[p - 40]
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                i += 1
        if row:
            grid.append(row)
    return grid


def halves(grid, default):
    """Half-cell pixels of block characters: rows of RGB."""
    out = []
    for row in grid:
        top, bottom = [], []
        for char, fg, bg in row:
            fg = fg or default
            bg = bg or default
            if char == "\u2580":
                t, b = fg, bg
            elif char == "\u2584":
                t, b = bg, fg
            elif char == "\u2588":
                t, b = fg, fg
            else:
                t, b = bg, bg
            top.append(t)
            bottom.append(b)
        out += [top, bottom]
    return out


def error(rendered, screen):
    """Mean RGB distance between rendered pixels and the screen averaged to their grid."""
    height, width = len(rendered), len(rendered[0])
    averaged = screen.resize((width, height), Image.BOX).load()
    total = 0.0
    for y in range(height):
        for x in range(width):
            a, b = rendered[y][x], averaged[x, y]
            total += sum((a[i] - b[i]) ** 2 for i in range(3)) ** 0.5
    return total / (width * height)


def tmux(*args):
    return subprocess.run(["tmux", "-S", SOCKET, "-f", "/dev/null"] + list(args), capture_output=True, text=True)


def vexlo_view(vexlo, path, colour_term):
    tmux("kill-session", "-t", "q")
    command = "env TERM=xterm-256color COLORTERM=%s %s --show '%s'; sleep 30" % (colour_term, vexlo, path)
    tmux("new-session", "-d", "-s", "q", "-x", "80", "-y", "25", command)
    text = ""
    for _ in range(250):
        text = tmux("capture-pane", "-e", "-p", "-t", "q").stdout
        if "Image 1 of" in text or "No image" in text:
            break
        time.sleep(0.02)
    tmux("kill-session", "-t", "q")
    return cells(text)[:24]


def main():
    global SOCKET
    build = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(SOURCE, "../shared/samples/gif")
    vexlo = os.path.join(build, "vexlo")
    scratch = tempfile.mkdtemp()
    SOCKET = os.path.join(scratch, "tmux")
    rows = []
    try:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not name.endswith(".gif"):
                continue
            screen, background = reference(path)
            if screen is None:
                continue
            gw, gh = fit(*screen.size)
            left, top = (80 - gw) // 2, (48 - gh) // 2
            result = [name, "%dx%d" % (gw, gh)]
            for colours, colour_term in (("256", ""), ("full", "truecolor")):
                view = halves(vexlo_view(vexlo, path, colour_term), (0, 0, 0))
                ours = [row[left:left + gw] for row in view[top:top + gh]]
                bg = "#%02x%02x%02x" % background
                text = subprocess.run(["chafa", "--symbols=vhalf", "--size=80x24", "--colors=" + colours,
                                       "--animate=off", "--bg=" + bg, path], capture_output=True,
                                      text=True).stdout
                theirs = halves(cells(text), background)
                if not theirs or not ours:
                    print("(%s: no rendering from %s)" % (name, "chafa" if not theirs else "vexlo"), file=sys.stderr)
                    result += [float("nan"), float("nan")]
                    continue
                result += [error(ours, screen), error(theirs, screen)]
            rows.append(result)
    finally:
        tmux("kill-server")
        shutil.rmtree(scratch, ignore_errors=True)
    print("%-34s %-7s %10s %10s %10s %10s" % ("picture", "grid", "vexlo 256", "chafa 256", "vexlo full",
                                             "chafa full"))
    for r in rows:
        print("%-34s %-7s %10.2f %10.2f %10.2f %10.2f" % tuple(r))
    if rows:
        rows = [r for r in rows if all(v == v for v in r[2:])]  # both renderers drew it
        means = [sum(r[i] for r in rows) / len(rows) for i in range(2, 6)]
        print("%-34s %-7s %10.2f %10.2f %10.2f %10.2f" % tuple(["mean of %d pictures" % len(rows), ""] + means))


if __name__ == "__main__":
    main()
