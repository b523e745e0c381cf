"""What the frames show: framegrab's pictures (binary PPM, packed RGB rows)
and what is read from them: links, entries, the search's places, a match."""

import re

from measure.config import CHAPTERS, ENTRY, HEADER, MATCH_PIXELS, SEARCH_LIST_TOP


# ---------------------------------------------------------------------------
# Images: what framegrab writes (binary PPM, packed RGB rows).


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        magic, size, depth, pixels = data.split(b"\n", 3)
        assert magic == b"P6" and depth == b"255", path
        self.width, self.height = map(int, size.split())
        self.pixels = pixels
        self.stride = self.width * 3

    @classmethod
    def from_rows(cls, width, rows):
        image = cls.__new__(cls)
        image.width, image.height = width, len(rows)
        image.pixels = b"".join(rows)
        image.stride = width * 3
        return image

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        start = y * self.stride
        return self.pixels[start + 3 * x0:start + 3 * x1]


# The underline of a link, in the colour of an unvisited or a visited link
# (Chromium's defaults, Qt WebEngine's too).
LINK_COLOURS = [bytes((0, 0, 238)), bytes((85, 26, 139))]
LINK_RUNS = [re.compile(b"(?:" + re.escape(c) + b"){8,}") for c in LINK_COLOURS]


def link_underlines(image, top=0):
    """The links' underlines: [(y, x0, x1)], runs of at least 8 link-coloured pixels in a row."""
    found = []
    for y in range(top, image.height):
        row = image.row(y)
        for pattern in LINK_RUNS:
            for m in pattern.finditer(row):
                # A run may start inside a pixel; keep whole pixels only.
                start = m.start() + (-m.start()) % 3
                x0, x1 = start // 3, m.end() // 3
                if x1 - x0 >= 8:
                    found.append((y, x0, x1))
    return found


def page_present(image, top=0):
    """Whether a demo chapter page is painted: both links of its navigation line are underlined."""
    lines = link_underlines(image, top)
    return len({(x0, x1) for _, x0, x1 in lines}) >= 2


def next_link(image, top=0, topmost=False):
    """Where to click the "next chapter" link: above the right-most underline of
    the lowest link line (topmost: of the topmost one, the navigation line's)."""
    lines = link_underlines(image, top)
    if not lines:
        return None
    y = (min if topmost else max)(y for y, _, _ in lines)
    # An underline may be two rows thick: the runs of its first row.
    x0, x1 = max(((a, b) for yy, a, b in lines if yy == y), key=lambda r: r[0])
    return (x0 + x1) // 2, y - 6


def is_blank(image, top=0):
    """True when every pixel below top has the same colour."""
    first = image.pixels[top * image.stride:top * image.stride + 3]
    body = image.pixels[top * image.stride:]
    return body == first * (len(body) // 3)


def similar(a, b, rows=0.9):
    """Whether at least that share of the two pictures' rows are identical."""
    if (a.width, a.height) != (b.width, b.height):
        return False
    return sum(1 for y in range(a.height) if a.row(y) == b.row(y)) >= rows * a.height


def entry_painted(image):
    """Whether the table of contents (the reader's or a bare window's) is painted:
    the column of entries has its 40-px rhythm of button edges, not one colour."""
    if is_blank(image, HEADER):
        return False
    # Each entry's rows differ from the rows of its neighbour's edge.
    distinct_rows = len({image.row(y) for y in range(HEADER, min(image.height, HEADER + ENTRY * CHAPTERS))})
    return distinct_rows > 3 * CHAPTERS


def places_listed(image):
    """Whether the textbook search's list shows a place: text (dark pixels) in it."""
    for y in range(SEARCH_LIST_TOP, image.height - 2):
        row = image.row(y, 2, image.width - 18)  # not the list's frame or scroll bar
        if min(row) >= 100:
            continue
        if any(r < 100 and g < 100 and b < 100 for r, g, b in zip(row[0::3], row[1::3], row[2::3])):
            return True
    return False


def list_pixels(image):
    """The rows of the search's list of places."""
    return image.pixels[SEARCH_LIST_TOP * image.stride:]


def find_bar_top(image, tallest=60):
    """The top row of the find bar along the bottom of a light chapter view
    (its border: a row of one colour, not the page's white, within the bar's
    height, tallest rows, of the bottom), or the image's height when there is none."""
    for y in range(image.height - 1, max(HEADER, image.height - tallest), -1):
        row = image.row(y)
        if row[:3] != b"\xff\xff\xff" and row == row[:3] * image.width:
            return y
    return image.height


def match_highlighted(image):
    """Whether the page shows its active match, which the engine paints orange."""
    count = 0
    for y in range(HEADER, image.height):
        row = image.row(y)
        if b"\xff" not in row:
            continue
        count += sum(1 for r, g, b in zip(row[0::3], row[1::3], row[2::3]) if r >= 240 and 120 <= g <= 180 and b <= 80)
    return count >= MATCH_PIXELS
