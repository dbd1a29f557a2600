#!/usr/bin/env python3
"""The strip tool's work done with Pillow, for bench_image_pipeline to compare against.

Usage: pillow_strip.py FRAME OUT SIDE LEFT_X RIGHT_X ROW_Y... -- PHOTO...

Each photo is decoded, scaled to height SIDE with nearest-neighbour sampling, cut to its centred
square and written beside OUT as a quality-100 4:4:4 JPEG; the squares are then pasted twice per
row onto the frame at LEFT_X and RIGHT_X, and the strip is written to OUT the same way.
"""
import os
import sys

from PIL import Image


def square(photo, side):
    scaled_width = (2 * side * photo.width + photo.height) // (2 * photo.height)
    left = min(max((scaled_width - side) // 2, 0), scaled_width - 1)
    width = min(side, scaled_width - left)
    scaled = photo.resize((scaled_width, side), Image.NEAREST)
    return scaled.crop((left, 0, left + width, side))


def main(argv):
    split = argv.index("--")
    frame_path, out, side, left_x, right_x, *rows = argv[1:split]
    photos = argv[split + 1:]
    side, left_x, right_x = int(side), int(left_x), int(right_x)
    base = os.path.splitext(out)[0]
    squares = []
    for number, path in enumerate(photos, start=1):
        with Image.open(path) as photo:
            made = square(photo.convert("RGB"), side)
        made.save(f"{base}-photo{number}.jpg", quality=100, subsampling=0)
        squares.append(made)
    with Image.open(frame_path) as frame:
        strip = frame.convert("RGB")
    for made, row_y in zip(squares, rows):
        strip.paste(made, (left_x, int(row_y)))
        strip.paste(made, (right_x, int(row_y)))
    strip.save(out, quality=100, subsampling=0)


if __name__ == "__main__":
    main(sys.argv)
