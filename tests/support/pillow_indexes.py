#!/usr/bin/env python3
"""Prints the palette indexes that Pillow's own GIF decoder makes of every
image of a GIF file, one line per image:

    DATA_OFFSET WIDTH HEIGHT STATUS HEX

DATA_OFFSET is the file offset of the image's first sub-block size byte,
STATUS is "whole" when Pillow's decoder finished the image, "broken"
when it stopped on an error or ran out of data, "skipped" for an image of
more than 64 Mi pixels (not decoded), HEX the indexes in the order
the data gives them (Pillow is asked not to de-interlace). The blocks are
found here; only the LZW data goes to Pillow's decoder.

    python3 pillow_indexes.py FILE
"""
import sys

from PIL import Image


def chain_end(data, at):
    while True:
        if at >= len(data):
            return None
        size = data[at]
        if size == 0:
            return at + 1
        at += size + 1


def main(path):
    data = open(path, "rb").read()
    flags = data[10]
    at = 13 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
    while at < len(data):
        introducer = data[at]
        if introducer == 0x21:
            at = chain_end(data, at + 2)
        elif introducer == 0x2C:
            width = data[at + 5] | data[at + 6] << 8
            height = data[at + 7] | data[at + 8] << 8
            image_flags = data[at + 9]
            code_size_at = at + 10 + (3 * (2 << (image_flags & 7)) if image_flags & 0x80 else 0)
            bits = data[code_size_at]
            start = code_size_at + 1
            end = chain_end(data, start)
            status = "broken"
            indexes = b""
            # Images too large to hold are left out ("skipped").
            if width * height > 64 * 1024 * 1024:
                status = "skipped"
            elif width * height > 0 and 2 <= bits <= 8:
                image = Image.new("P", (width, height))
                decoder = Image._getdecoder("P", "gif", (bits, 0))
                decoder.setimage(image.im, (0, 0, width, height))
                consumed, error = decoder.decode(data[start:end if end else len(data)])
                status = "whole" if consumed < 0 and error == 0 else "broken"
                decoder.cleanup()
                indexes = image.tobytes()
            print(start, width, height, status, indexes.hex())
            at = end
        else:
            break
        if at is None:
            break


if __name__ == "__main__":
    main(sys.argv[1])
