#!/usr/bin/env python3
"""Draws the two 49 x 41 indicator pictures as four-colour XPM files.

Palette: black, white, the figure's colour, and a transparent background.
  red:   a four-legged creature seen from the front, one eye with a highlight
  green: a serpent with one eye, its body in a slight S, its tail coiled at the bottom
Run from the repository root: tools/draw-indicators.py resources/
"""
import math
import sys

W, H = 49, 41


def blank():
    return [[" "] * W for _ in range(H)]


def disc(img, cx, cy, r, ch, ry=None):
    ry = r if ry is None else ry
    for y in range(H):
        for x in range(W):
            if ((x - cx) / r) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                img[y][x] = ch


def rect(img, x0, y0, x1, y1, ch):
    for y in range(max(0, y0), min(H, y1 + 1)):
        for x in range(max(0, x0), min(W, x1 + 1)):
            img[y][x] = ch


def outline(img):
    """Black rim around the coloured figure, for contrast on any background."""
    out = [row[:] for row in img]
    for y in range(H):
        for x in range(W):
            if img[y][x] != " ":
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < W and 0 <= ny < H and img[ny][nx] == "c":
                    out[y][x] = "k"
                    break
    return out


def eye(img, cx, cy):
    disc(img, cx, cy, 3.2, "k")
    img[cy - 1][cx - 1] = "w"
    img[cy - 1][cx] = "w"


def red_creature():
    img = blank()
    disc(img, 24, 22, 15, "c", 11)       # round body
    disc(img, 24, 8, 7, "c", 6)          # small head
    for x0 in (11, 18, 27, 34):          # four thick legs
        rect(img, x0, 28, x0 + 4, 39, "c")
    rect(img, 10, 30, 39, 31, "c")
    for x0 in (15, 23, 32):               # gaps between the legs
        rect(img, x0, 33, x0 + 2, 40, " ")
    img = outline(img)
    eye(img, 24, 8)
    return img


def green_serpent():
    img = blank()
    # Tail coiled into a loop at the bottom.
    for y in range(H):
        for x in range(W):
            d = math.hypot(x - 24, (y - 32) * 1.15)
            if 4.0 <= d <= 8.5:
                img[y][x] = "c"
    # Narrow body running down in a slight S from the head to the coil.
    for t in range(0, 200):
        y = 8 + t * (24 - 8) / 200.0
        x = 24 + 5.0 * math.sin((y - 8) / 16.0 * 2 * math.pi)
        disc(img, x, y, 2.6, "c")
    disc(img, 24, 7, 6, "c", 5)           # head
    img = outline(img)
    eye(img, 25, 6)
    return img


def write_xpm(path, name, img, colour):
    rows = ["".join(row) for row in img]
    with open(path, "w", encoding="ascii") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char *{name}[] = {{\n")
        f.write(f'"{W} {H} 4 1",\n')
        f.write('"k c #000000",\n"w c #FFFFFF",\n')
        f.write(f'"c c {colour}",\n')
        f.write('"  c None",\n')
        f.write(",\n".join(f'"{r}"' for r in rows))
        f.write("\n};\n")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "resources"
    write_xpm(f"{out}/red.xpm", "red_indicator", red_creature(), "#FF0000")
    write_xpm(f"{out}/green.xpm", "green_indicator", green_serpent(), "#00FF00")
