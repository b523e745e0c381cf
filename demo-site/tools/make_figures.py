#!/usr/bin/env python3
"""Builds the generated figures of the sample textbook in demo-site/img/.

Everything is computed from formulas and a fixed pseudo-random sequence, with
the standard library only (PNG written with zlib), so the output is the same
on every run:

  bathymetry.png      shaded depth map of a model survey area (chapter 11)
  contours.svg        depth contours of the same area (chapter 11)
  echogram.png        a model echo sounder record (chapter 10)
  sound-velocity.svg  speed of sound in water against temperature (chapter 9)

Run:  python3 demo-site/tools/make_figures.py
"""

import math
import os
import sys
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
IMG = os.path.join(os.path.dirname(HERE), "img")

# ---------------------------------------------------------------------------
# PNG and pseudo-random numbers.


def write_png(path, width, height, rows):
    """rows: one bytes object of width*3 RGB bytes per row. Each row is stored
    with the "Up" filter, which suits smooth pictures."""
    raw = bytearray()
    previous = bytes(width * 3)
    for row in rows:
        raw.append(2)
        raw.extend(bytes((a - b) & 255 for a, b in zip(row, previous)))
        previous = row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def lattice(ix, iy, seed):
    """A repeatable value in [-1, 1) for an integer lattice point."""
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFF) / 32768.0 - 1.0


def value_noise(x, y, seed):
    """Smooth noise: lattice values blended with a smoothstep."""
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = lattice(ix, iy, seed)
    b = lattice(ix + 1, iy, seed)
    c = lattice(ix, iy + 1, seed)
    d = lattice(ix + 1, iy + 1, seed)
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy


# ---------------------------------------------------------------------------
# The model survey area: a bay 600 m by 450 m with a winding channel, a bank,
# a scour hole and sand waves on the channel floor. Depths in metres below
# the chart datum; negative values are dry land.

AREA_W, AREA_H = 600.0, 450.0


def depth(x, y):
    # The shore runs along the top and the left; the bottom deepens away from it.
    shore = 55 + 25 * math.sin(x / 90.0) + 10 * value_noise(x / 60.0, 0.5, 7)
    d = (y - shore) * 0.022 + (x - 40) * 0.005
    # A channel winding across the bay, up to 7 m deeper than its banks.
    centre = 300 + 60 * math.sin(x / 130.0 + 0.6)
    d += 7.0 * math.exp(-((y - centre) / 55.0) ** 2)
    # A sand bank and a scour hole.
    d -= 4.5 * math.exp(-(((x - 430) / 70.0) ** 2 + ((y - 150) / 45.0) ** 2))
    d += 3.0 * math.exp(-(((x - 170) / 28.0) ** 2 + ((y - 300) / 22.0) ** 2))
    # Sand waves across the channel, about 18 m long.
    d += 0.25 * math.sin((x + 0.3 * y) / 18.0 * 2 * math.pi) * math.exp(-((y - centre) / 70.0) ** 2)
    # Natural roughness at several lengths.
    d += 0.9 * value_noise(x / 45.0, y / 45.0, 1) + 0.35 * value_noise(x / 12.0, y / 12.0, 2)
    d += 0.08 * value_noise(x / 2.5, y / 2.5, 3)
    return min(d, 20.0)


def water_colour(d):
    """Light blue in the shallows to deep blue; never the pure blues of links."""
    t = max(0.0, min(1.0, d / 14.0))
    stops = [(0.0, (206, 236, 242)), (0.25, (140, 202, 222)), (0.55, (72, 146, 190)),
             (0.8, (40, 98, 160)), (1.0, (28, 60, 118))]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            k = (t - t0) / (t1 - t0)
            return tuple(a + (b - a) * k for a, b in zip(c0, c1))
    return stops[-1][1]


def land_colour(h):
    t = max(0.0, min(1.0, -h / 3.0))
    return (214 - 40 * t, 204 - 25 * t, 160 - 30 * t)


def bathymetry_png(path, width=1400, height=1050, interval=1.0):
    sx, sy = AREA_W / width, AREA_H / height
    # Depths one pixel beyond each edge, for the slopes and contours.
    grid = [[depth((i - 0.5) * sx, (j - 0.5) * sy) for i in range(width + 2)] for j in range(height + 2)]
    # Light from the north-west, 45 degrees high; slopes exaggerated 6 times.
    az, alt = math.radians(315), math.radians(45)
    lx, ly, lz = math.cos(alt) * math.sin(az), -math.cos(alt) * math.cos(az), math.sin(alt)
    rows = []
    for j in range(1, height + 1):
        above, here, below = grid[j - 1], grid[j], grid[j + 1]
        row = bytearray()
        for i in range(1, width + 1):
            d = here[i]
            # The surface is height = -depth.
            gx = -(here[i + 1] - here[i - 1]) / (2 * sx) * 6
            gy = -(below[i] - above[i]) / (2 * sy) * 6
            n = math.sqrt(gx * gx + gy * gy + 1)
            shade = max(0.0, (-gx * lx - gy * ly + lz) / n)
            k = 0.55 + 0.6 * shade
            colour = land_colour(d) if d < 0 else water_colour(d)
            # A contour where a pixel and its right or lower neighbour fall in
            # different intervals; every fifth one heavier.
            level = math.floor(d / interval)
            edge = level != math.floor(here[i + 1] / interval) or level != math.floor(below[i] / interval)
            if d >= 0 and edge:
                top = max(level, math.floor(here[i + 1] / interval), math.floor(below[i] / interval))
                colour = (30, 40, 55) if top % 5 == 0 else (235, 245, 250)
                k = 1.0
            elif d < 0 <= max(here[i + 1], below[i]) or (d >= 0 > min(here[i + 1], below[i])):
                colour, k = (90, 70, 40), 1.0  # the waterline
            row.extend(max(16, min(255, int(c * k))) for c in colour)
        rows.append(bytes(row))
    write_png(path, width, height, rows)


# ---------------------------------------------------------------------------
# Contours as vector lines (marching squares on a coarse grid).


def contour_segments(grid, step, level):
    segments = []
    for j in range(len(grid) - 1):
        for i in range(len(grid[0]) - 1):
            a, b, c, d = grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]
            points = []
            for (p, q, (x0, y0), (x1, y1)) in ((a, b, (i, j), (i + 1, j)), (b, c, (i + 1, j), (i + 1, j + 1)),
                                               (c, d, (i + 1, j + 1), (i, j + 1)), (d, a, (i, j + 1), (i, j))):
                if (p < level) != (q < level):
                    t = (level - p) / (q - p)
                    points.append(((x0 + (x1 - x0) * t) * step, (y0 + (y1 - y0) * t) * step))
            if len(points) == 2:
                segments.append(tuple(points))
            elif len(points) == 4:
                segments.append((points[0], points[1]))
                segments.append((points[2], points[3]))
    return segments


def join_segments(segments):
    """Chains segments that share ends into polylines."""
    def key(p):
        return (round(p[0], 3), round(p[1], 3))
    ends = {}
    for n, (p, q) in enumerate(segments):
        ends.setdefault(key(p), []).append(n)
        ends.setdefault(key(q), []).append(n)
    used = set()
    lines = []
    for n in range(len(segments)):
        if n in used:
            continue
        used.add(n)
        line = list(segments[n])
        for forward in (True, False):
            while True:
                tip = line[-1] if forward else line[0]
                nxt = next((m for m in ends.get(key(tip), []) if m not in used), None)
                if nxt is None:
                    break
                used.add(nxt)
                p, q = segments[nxt]
                other = q if key(p) == key(tip) else p
                if forward:
                    line.append(other)
                else:
                    line.insert(0, other)
        lines.append(line)
    return lines


def contours_svg(path, step=5.0):
    nx, ny = int(AREA_W / step) + 1, int(AREA_H / step) + 1
    grid = [[depth(i * step, j * step) for i in range(nx)] for j in range(ny)]
    out = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 450" width="600" height="450" '
           'font-family="DejaVu Sans, sans-serif">',
           '<title>Изобаты модельного участка через 1 м</title>',
           '<rect width="600" height="450" fill="#f4fafc"/>']
    # Dry land, drawn from the 0 m contour's side: a coarse fill of land cells.
    land = []
    for j in range(ny - 1):
        for i in range(nx - 1):
            if grid[j][i] < 0 and grid[j][i + 1] < 0 and grid[j + 1][i] < 0 and grid[j + 1][i + 1] < 0:
                land.append(f"M{i * step:g} {j * step:g}h{step:g}v{step:g}h-{step:g}z")
    out.append('<path fill="#e7dcb8" d="' + "".join(land) + '"/>')
    labels = []
    for level in range(0, 16):
        lines = join_segments(contour_segments(grid, step, float(level)))
        major = level % 5 == 0
        colour = "#7a5a2e" if level == 0 else ("#1f4e79" if major else "#4f86b0")
        width = 2.2 if level == 0 or major else 1.0
        d = []
        for line in lines:
            if len(line) < 4:
                continue
            d.append("M" + " ".join(f"{x:.1f} {y:.1f}" for x, y in line))
            if len(line) > 40 and (major or level % 2 == 0):
                mx, my = line[len(line) // 2]
                if 20 < mx < 580 and 20 < my < 430:
                    labels.append((mx, my, level))
        out.append(f'<path fill="none" stroke="{colour}" stroke-width="{width}" stroke-linejoin="round" '
                   f'd="{" ".join(d)}"/>')
    kept = []
    for x, y, level in labels:
        if all((x - a) ** 2 + (y - b) ** 2 > 60 ** 2 for a, b, _ in kept):
            kept.append((x, y, level))
    for x, y, level in kept:
        out.append(f'<text x="{x:.0f}" y="{y + 4:.0f}" font-size="16" text-anchor="middle" fill="#12304a" '
                   f'stroke="#f4fafc" stroke-width="3" paint-order="stroke">{level}</text>')
    # Scale bar and north arrow.
    out.append('<g font-size="16" fill="#222"><rect x="430" y="418" width="100" height="6" fill="#222"/>'
               '<rect x="480" y="418" width="50" height="6" fill="#fff" stroke="#222"/>'
               '<text x="430" y="412">0</text><text x="520" y="412">100 м</text>'
               '<path d="M570 370 l8 26 l-8 -7 l-8 7z" fill="#222"/>'
               '<text x="570" y="364" text-anchor="middle">С</text></g>')
    out.append('</svg>')
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


# ---------------------------------------------------------------------------
# A model echo sounder record: the bottom line over a channel, with a bar
# check at the start, fish, and a patch of weed; depth marks every metre and
# fix marks every 20 s.


def echogram_png(path, width=720, height=300):
    paper = (246, 242, 228)
    rows = [bytearray(bytes(paper) * width) for _ in range(height)]

    def plot(x, y, colour):
        if 0 <= x < width and 0 <= y < height:
            rows[y][3 * x:3 * x + 3] = bytes(colour)

    top, scale = 20, 14.0  # pixels per metre below the transducer
    # Depth scale lines.
    for m in range(0, 20):
        y = top + int(m * scale)
        for x in range(0, width, 2 if m % 5 else 1):
            plot(x, y, (200, 170, 150) if m % 5 else (170, 120, 100))
    # Fix marks.
    for x in range(40, width, 120):
        for y in range(top, height):
            plot(x, y, (120, 120, 160))
    # The transmission line and the bottom trace.
    for x in range(width):
        for y in range(top - 3, top + 2):
            plot(x, y, (40, 30, 30))
        s = x / width
        bottom = 4.2 + 6.5 * math.exp(-((s - 0.55) / 0.18) ** 2) + 1.2 * s
        bottom += 0.15 * value_noise(x / 9.0, 0.3, 11)
        y0 = top + int(bottom * scale)
        # A strong first return, then a fading tail into the sediment.
        for k in range(0, 14):
            fade = 1.0 - k / 14.0
            g = int(40 + (1 - fade) * 160)
            if lattice(x, k, 5) < fade * 1.2 - 0.2:
                plot(x, y0 + k, (g, g - 10 if g > 10 else 0, g - 15 if g > 15 else 0))
        # The second echo (surface–bottom–surface), at twice the depth.
        y2 = top + int(2 * bottom * scale)
        for k in range(0, 4):
            if lattice(x, k, 6) > 0.2:
                plot(x, y2 + k, (150, 130, 120))
    # Fish: short arcs in the water column.
    for fx, fy in ((210, 70), (500, 60), (530, 95)):
        for k in range(-9, 10):
            plot(fx + k, fy + int(k * k / 12), (60, 50, 50))
            plot(fx + k, fy + 1 + int(k * k / 12), (90, 80, 80))
    # Weed over the bottom on the shallow right: soft speckles above the trace.
    for x in range(600, 700):
        s = x / width
        bottom = 4.2 + 6.5 * math.exp(-((s - 0.55) / 0.18) ** 2) + 1.2 * s
        for y in range(top + int((bottom - 1.4) * scale), top + int(bottom * scale)):
            if lattice(x, y, 9) > 0.55:
                plot(x, y, (110, 120, 90))
    write_png(path, width, height, [bytes(r) for r in rows])


# ---------------------------------------------------------------------------
# Speed of sound against temperature (Medwin's simplified formula, at the surface).


def sound_speed(t, s, z=0.0):
    return 1449.2 + 4.6 * t - 0.055 * t * t + 0.00029 * t ** 3 + (1.34 - 0.01 * t) * (s - 35) + 0.016 * z


def sound_velocity_svg(path):
    x0, y0, w, h = 70, 20, 380, 250
    vmin, vmax = 1400, 1540

    def px(t):
        return x0 + t / 30.0 * w

    def py(v):
        return y0 + h - (v - vmin) / (vmax - vmin) * h

    out = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 480 330" width="480" height="330" '
           'font-family="DejaVu Sans, sans-serif" font-size="16">',
           '<title>Скорость звука в воде в зависимости от температуры</title>',
           '<rect width="480" height="330" fill="#fff"/>']
    for v in range(vmin, vmax + 1, 20):
        out.append(f'<line x1="{x0}" x2="{x0 + w}" y1="{py(v):.1f}" y2="{py(v):.1f}" stroke="#dde3e8"/>'
                   f'<text x="{x0 - 6}" y="{py(v) + 5:.1f}" text-anchor="end">{v}</text>')
    for t in range(0, 31, 5):
        out.append(f'<line x1="{px(t):.1f}" x2="{px(t):.1f}" y1="{y0}" y2="{y0 + h}" stroke="#dde3e8"/>'
                   f'<text x="{px(t):.1f}" y="{y0 + h + 18}" text-anchor="middle">{t}</text>')
    out.append(f'<rect x="{x0}" y="{y0}" width="{w}" height="{h}" fill="none" stroke="#555"/>')
    for s, colour in ((35, "#1f4e79"), (18, "#3f8f6a"), (0, "#b5532b")):
        points = " ".join(f"{px(t / 2):.1f},{py(sound_speed(t / 2, s)):.1f}" for t in range(0, 61))
        out.append(f'<polyline fill="none" stroke="{colour}" stroke-width="2.5" points="{points}"/>')
    for n, (colour, label) in enumerate((("#1f4e79", "морская вода, S = 35 ‰"), ("#3f8f6a", "солоноватая, S = 18 ‰"),
                                         ("#b5532b", "пресная вода"))):
        y = y0 + h - 62 + 20 * n
        out.append(f'<path d="M{x0 + w - 200} {y - 5}h22" stroke="{colour}" stroke-width="2.5"/>'
                   f'<text x="{x0 + w - 172}" y="{y}" fill="{colour}">{label}</text>')
    out.append(f'<text x="{x0 + w / 2}" y="{y0 + h + 40}" text-anchor="middle">Температура воды, °C</text>')
    out.append(f'<text transform="translate(18 {y0 + h / 2}) rotate(-90)" text-anchor="middle">'
               'Скорость звука, м/с</text>')
    out.append('</svg>')
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    os.makedirs(IMG, exist_ok=True)
    if "--svg" in sys.argv:  # the quick ones only
        sound_velocity_svg(os.path.join(IMG, "sound-velocity.svg"))
        contours_svg(os.path.join(IMG, "contours.svg"))
        return
    sound_velocity_svg(os.path.join(IMG, "sound-velocity.svg"))
    contours_svg(os.path.join(IMG, "contours.svg"))
    echogram_png(os.path.join(IMG, "echogram.png"))
    bathymetry_png(os.path.join(IMG, "bathymetry.png"))


if __name__ == "__main__":
    main()
