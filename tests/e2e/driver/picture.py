"""The picture reader: screenshots as RGB images, and what the console draws found in them
(the game picture's place in the page, the error line, lines of text, buttons)."""
from pathlib import Path

from driver.base import CheckFailed

# The window's inner size at the console's first start.
WINDOW_W, WINDOW_H = 720, 516
# The error line's text colour.
ERROR_COLOUR = (255, 128, 128)


# ---------------------------------------------------------------------------- screenshots

class Image:
    def __init__(self, w, h, rgb):
        self.w, self.h, self.rgb = w, h, rgb

    @staticmethod
    def from_ppm(data):
        # P6 header: magic, width, height, maxval, each followed by one whitespace byte.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise CheckFailed("screenshot is not an 8-bit PPM")
        w, h = int(fields[1]), int(fields[2])
        return Image(w, h, data[pos + 1:pos + 1 + w * h * 3])

    def px(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.rgb[i:i + 3])

    def describe(self):
        return f"a {self.w}x{self.h} screenshot"

    def save(self, path):
        Path(path).write_bytes(b"P6\n%d %d\n255\n" % (self.w, self.h) + self.rgb)


# ---------------------------------------------------------------------------- the toolbar and the game picture

def toolbar_background(img, rows):
    counts = {}
    for y in range(rows):
        for x in range(0, img.w, 2):
            p = img.px(x, y)
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def error_pixels(img, rows):
    """Pixels of the toolbar drawn in ERROR_COLOUR: the text's solid parts and its edges,
    which the font blends over the toolbar's background at an opacity of 60 % or more."""
    bg = toolbar_background(img, rows)[0]
    n = 0
    for y in range(rows):
        for x in range(img.w):
            r, g, b = img.px(x, y)
            if r < 150:
                continue
            a = (r - bg) / (ERROR_COLOUR[0] - bg)
            want = a * ERROR_COLOUR[1] + (1 - a) * bg
            if a >= 0.6 and abs(g - want) <= 4 and abs(b - want) <= 4:
                n += 1
    return n


def picture_rect(t, w=WINDOW_W, h=WINDOW_H):
    """The largest centred 3:2 rectangle in the page below a toolbar of height t."""
    ph = h - t
    fw = min(w, ph * 1.5)
    fh = fw / 1.5
    cx, cy = w / 2, t + ph / 2
    return (cx - fw / 2, cy - fh / 2, cx + fw / 2, cy + fh / 2)


def texel_points(rect):
    """Window pixel at the centre of every GBA pixel of the picture: {(gx, gy): (x, y)}."""
    x0, y0, x1, y1 = rect
    sx, sy = (x1 - x0) / 240, (y1 - y0) / 160
    return lambda gx, gy: (int(x0 + (gx + 0.5) * sx), int(y0 + (gy + 0.5) * sy))


def page_layout(img, rect):
    """Given where the picture was found, checks that it is the largest 3:2 rectangle centred
    in the page below the toolbar and that the page around it is black. Returns the height
    of the toolbar (the first row of the page) and the picture rectangle as computed."""
    top = int(rect[1])
    if not 10 <= top < img.h:
        raise CheckFailed(f"picture found at an implausible place {rect}")
    # The page starts below the toolbar's last row that is not wholly black.
    t = top
    while t > 0 and all(img.px(x, t - 1) == (0, 0, 0) for x in range(0, img.w, 3)):
        t -= 1
    want = picture_rect(t, img.w, img.h)
    if not all(abs(a - b) <= 1 for a, b in zip(want, rect)):
        raise CheckFailed(f"the picture lies at {rect}, not in the centred 3:2 rectangle {want} "
                          f"of the page below a toolbar of {t} px")
    bad = outside_not_black(img, t, want)
    if bad:
        raise CheckFailed(f"the page around the picture is not black at {bad[:5]}")
    return t, want


def solid_picture(img, colour):
    """Where the game shows one colour all over: (toolbar height, rect), or None."""
    mid_x, mid_y = img.w // 2, img.h * 2 // 3
    col = [y for y in range(img.h) if img.px(mid_x, y) == colour]
    row = [x for x in range(img.w) if img.px(x, mid_y) == colour]
    if not col or not row:
        return None
    return page_layout(img, (row[0], col[0], row[-1] + 1, col[-1] + 1))


def frame_mismatch(img, rect, expected, stop_after=1, order=None):
    """Texels of expected (240x160 rows of RGB tuples) that the picture does not show, looked
    at in the given order of (gx, gy) (row by row if none)."""
    at = texel_points(rect)
    bad = []
    for gx, gy in order or ((gx, gy) for gy in range(160) for gx in range(240)):
        if img.px(*at(gx, gy)) != expected[gy][gx]:
            bad.append((gx, gy))
            if len(bad) >= stop_after:
                return bad
    return bad


def rare_colours_first(expected):
    """The texels of expected, those of its rarest colours first: a picture that is not the
    expected one (a blank window, a misplaced guess of the picture's place) shows it there at
    once, where a row-by-row pass over a mostly blank frame would take seconds of Python."""
    counts = {}
    for row in expected:
        for c in row:
            counts[c] = counts.get(c, 0) + 1
    texels = [(gx, gy) for gy in range(160) for gx in range(240)]
    return sorted(texels, key=lambda p: counts[expected[p[1]][p[0]]])


def outside_not_black(img, t, rect):
    """Pixels of the page around the picture that are not black (sampled on a grid)."""
    x0, y0, x1, y1 = rect
    bad = []
    for y in range(t, img.h, 3):
        for x in range(0, img.w, 3):
            inside = x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1
            if not inside and img.px(x, y) != (0, 0, 0):
                bad.append((x, y, img.px(x, y)))
    return bad


def load_expected_frame(path):
    """Reads an expected screen: a background colour, an ink colour and a block of # marks."""
    bg = ink = None
    at = (0, 0)
    marks = []
    for line in Path(path).read_text().splitlines():
        if line.startswith("#") and not set(line) <= {"#", "."}:
            continue
        if line.startswith("background "):
            bg = tuple(bytes.fromhex(line.split()[1]))
        elif line.startswith("ink "):
            ink = tuple(bytes.fromhex(line.split()[1]))
        elif line.startswith("at "):
            at = tuple(int(v) for v in line.split()[1:3])
        elif line:
            marks.append(line)
    frame = [[bg] * 240 for _ in range(160)]
    for dy, row in enumerate(marks):
        for dx, c in enumerate(row):
            if c == "#":
                frame[at[1] + dy][at[0] + dx] = ink
    return frame


def find_frame(img, expected):
    """(toolbar height, rect) where the screenshot shows expected (240x160), or None."""
    order = rare_colours_first(expected)
    for t in range(10, 200):
        r = picture_rect(t, img.w, img.h)
        if not frame_mismatch(img, r, expected, order=order):
            return page_layout(img, r)
    return None


# ---------------------------------------------------------------------------- text rows

def text_lines(img, top, bg):
    """(y0, y1) bands of rows below top that hold anything but the background colour."""
    bands, start = [], None
    for y in range(top, img.h):
        ink = any(img.px(x, y) != bg for x in range(0, img.w))
        if ink and start is None:
            start = y
        elif not ink and start is not None:
            bands.append((start, y))
            start = None
    if start is not None:
        bands.append((start, img.h))
    return bands


def last_word(img, band, bg):
    """The pixels of the last word of a text line (after its last gap of 3+ blank columns)."""
    y0, y1 = band
    cols = [any(img.px(x, y) != bg for y in range(y0, y1)) for x in range(img.w)]
    right = max(x for x, c in enumerate(cols) if c)
    x = right
    blank = 0
    while x > 0:
        x -= 1
        blank = blank + 1 if not cols[x] else 0
        if blank >= 3:
            break
    left = x + blank
    return [[img.px(x, y) for x in range(left, right + 1)] for y in range(y0, y1)]


def word_distance(a, b):
    h = max(len(a), len(b))
    w = max(len(a[0]) if a else 0, len(b[0]) if b else 0)
    pad = lambda m, y, x: m[y][x] if y < len(m) and x < len(m[y]) else (0, 0, 0)
    return sum(abs(p - q) for y in range(h) for x in range(w) for p, q in zip(pad(a, y, x), pad(b, y, x)))


def page_bg(img):
    """The page's background colour, from its bottom left corner."""
    return img.px(4, img.h - 4)


def welcome_key_lines(img):
    """The ten key lines of the welcome page: the ten lines above its last (F5/F9) line."""
    lines = text_lines(img, 45, page_bg(img))
    return lines[-11:-1] if len(lines) >= 14 else []


# ---------------------------------------------------------------------------- buttons

def is_button(p):
    # Dear ImGui's dark theme draws buttons in translucent blue over the dark panel.
    r, g, b = p
    return b >= 80 and b - r >= 40 and b > g


def shows_button(img, rect):
    """Whether most of the rectangle is button colour (its label takes the rest)."""
    x0, y0, x1, y1 = (int(round(v)) for v in rect)
    pixels = [img.px(x, y) for y in range(max(y0, 0), min(y1, img.h)) for x in range(max(x0, 0), min(x1, img.w))]
    return bool(pixels) and sum(map(is_button, pixels)) * 2 > len(pixels)
