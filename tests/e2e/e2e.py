#!/usr/bin/env python3
"""End-to-end checks of quilm-console: the real binary in a real X display (Xvfb, started by
tests/support/with-xvfb), driven and observed only from outside, as a user would: xdotool for
keys and clicks, screenshots for the picture, SDL's disk audio driver for the sound, an XDND
sender of our own for drops, and the files the console leaves beside the cartridge.

Standard library only. Run one group with --check NAME (see CHECKS at the bottom) or all.

With --windows the console is the Windows .exe, run under Wine (--wine names the runner,
tests/support/with-wine): paths on its command line and in its dialog are Wine's Z:\\ paths,
its settings live under the Wine prefix's AppData, and the checks that need Linux (the sound
stream's timing) are left out (WINDOWS_CHECKS).
"""
import argparse
import array
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

WINDOW_W, WINDOW_H = 720, 516
ERROR_COLOUR = (255, 128, 128)
STATE_SIZE = 397_312
SRAM_SIZE = 32_768
GBA_TESTS_TITLE = "GBA Tests"

# key_colours.gba (tests/roms/key_colours.s): the screen shows BASE ^ XOR of the held keys'
# entries; bits in GBA key order A, B, Select, Start, Right, Left, Up, Down, R, L.
KEY_COLOURS_BASE = 0x3000
KEY_XOR = [0x381F, 0x37E1, 0x4FDF, 0x33FE, 0x4FE1, 0x4C1D, 0x325F, 0x488F, 0x7254, 0x3200]
KEY_A, KEY_B, KEY_R = 0, 1, 8
SRAM_TAG = b"QUILM KEY COLOUR"

# The tone of key_colours.gba: a 512 Hz square wave. mGBA 0.10.1 read at 48 kHz through its
# resampler gives it an RMS level of 5,676 in signed 16-bit samples (left = right).
TONE_HZ = 512.0
TONE_RMS_S16 = 5676.0

# SDL's disk driver takes the format the console asks for; without a default device the
# console asks for 48 kHz, signed 16-bit, stereo, and lets SDL choose the buffer: a power of
# two of at least 46 ms, 4,096 frames at 48 kHz.
DEVICE_RATE = 48_000
DEVICE_CHANNELS = 2
DEVICE_BUFFER_FRAMES = 4096
MAX_GAP_BUFFERS = 3


class CheckFailed(Exception):
    pass


def key_colour_rgb(keys):
    c = KEY_COLOURS_BASE
    for bit, x in enumerate(KEY_XOR):
        if keys & (1 << bit):
            c ^= x
    widen = lambda v: (v << 3) | (v >> 2)  # how mGBA widens 5-bit channels
    return (widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31))


NAVY = key_colour_rgb(0)
RED = key_colour_rgb(1 << KEY_A)
GREEN = key_colour_rgb(1 << KEY_B)


def wait_for(what, probe, accept=bool, timeout=10.0, interval=0.05):
    """Polls probe() until accept(observation) holds; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        seen = probe()
        if accept(seen):
            return seen
        if time.monotonic() > deadline:
            raise CheckFailed(f"{what}: not seen within {timeout:g} s (last seen: {describe(seen)})")
        time.sleep(interval)


def describe(value):
    if isinstance(value, Image):
        return f"a {value.w}x{value.h} screenshot"
    text = repr(value)
    return text if len(text) < 300 else text[:300] + "..."


def run(cmd, check=True, **kw):
    res = subprocess.run([str(c) for c in cmd], stdin=subprocess.DEVNULL, capture_output=True, **kw)
    if check and res.returncode != 0:
        raise CheckFailed(f"{' '.join(map(str, cmd))} exited {res.returncode}: {res.stderr.decode(errors='replace')}")
    return res


# ---------------------------------------------------------------------------- pictures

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

    def save(self, path):
        Path(path).write_bytes(b"P6\n%d %d\n255\n" % (self.w, self.h) + self.rgb)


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


def frame_mismatch(img, rect, expected, stop_after=1):
    """Texels of expected (240x160 rows of RGB tuples) that the picture does not show."""
    at = texel_points(rect)
    bad = []
    for gy in range(160):
        for gx in range(240):
            if img.px(*at(gx, gy)) != expected[gy][gx]:
                bad.append((gx, gy))
                if len(bad) >= stop_after:
                    return bad
    return bad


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
    for t in range(10, 200):
        r = picture_rect(t, img.w, img.h)
        if not frame_mismatch(img, r, expected):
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


# ---------------------------------------------------------------------------- buttons

def is_button(p):
    # Dear ImGui's dark theme draws buttons in translucent blue over the dark panel.
    r, g, b = p
    return b >= 80 and b - r >= 40 and b > g


def buttons_in(img, y0, y1):
    """Rectangles (x0, y0, x1, y1) of the buttons between rows y0 and y1, top to bottom, then
    left to right: bounding boxes of connected areas of button colour (text makes holes)."""
    todo = {(x, y) for y in range(y0, y1) for x in range(img.w) if is_button(img.px(x, y))}
    found = []
    while todo:
        stack = [todo.pop()]
        xs, ys = [], []
        while stack:
            x, y = stack.pop()
            xs.append(x)
            ys.append(y)
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in todo:
                    todo.remove(n)
                    stack.append(n)
        r = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
        if r[2] - r[0] >= 10 and r[3] - r[1] >= 10:
            found.append(r)
    return sorted(found, key=lambda r: (r[1] // 8, r[0]))


# ---------------------------------------------------------------------------- the console

class Harness:
    def __init__(self, args):
        self.args = args
        self.tmp = Path(tempfile.mkdtemp(prefix="quilm-e2e-"))
        self.keep = args.keep
        self.notes = []

    def cleanup(self):
        if not self.keep:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def note(self, text):
        self.notes.append(text)
        print(f"  note: {text}", flush=True)

    def cartridge(self, rom, name, version=1, extra=()):
        """Writes ROM as a cartridge named name in a folder of its own; gzip when .gz."""
        folder = self.tmp / "carts" / Path(name).name.replace(".", "_")
        folder.mkdir(parents=True, exist_ok=True)
        out = folder / name
        run([self.args.make_cartridge, "--version", version, *extra, rom, out])
        return out

    def start(self, name, argv, config=None):
        return Console(self, name, argv, config)

    # -- Windows under Wine

    @property
    def windows(self):
        return self.args.windows

    def win_path(self, path):
        """The Windows form of a Unix path, as Wine maps it (Z:\\...)."""
        res = run([self.args.wine, "winepath.exe", "-w", str(path)])
        return res.stdout.decode().strip()

    def appdata(self):
        """The Roaming AppData folder of the Wine prefix's user (FOLDERID_RoamingAppData)."""
        users = Path(os.environ["WINEPREFIX"]) / "drive_c" / "users"
        found = [u / "AppData" / "Roaming" for u in users.iterdir()
                 if (u / "AppData" / "Roaming").is_dir() and u.name != "Public"]
        if len(found) != 1:
            raise CheckFailed(f"cannot tell the Wine user's AppData folder among {found}")
        return found[0]


class Console:
    def __init__(self, h, name, argv, config=None):
        self.h = h
        self.dir = h.tmp / "runs" / name
        self.dir.mkdir(parents=True)
        self.config = config or (self.dir / "config")
        self.audio_file = self.dir / "device-stream.raw"
        env = dict(os.environ)
        env.update(
            XDG_CONFIG_HOME=str(self.config),
            XDG_DATA_HOME=str(self.dir / "data"),
            XDG_CACHE_HOME=str(self.dir / "cache"),
            SDL_AUDIODRIVER="disk",
            SDL_DISKAUDIOFILE=str(self.audio_file),
            GSETTINGS_BACKEND="memory",
        )
        cmd = [str(h.args.console), *argv]
        if h.windows:
            # The settings store lives in the prefix's AppData: a run without a config of
            # its own starts from none, as a run with a fresh XDG folder does on Linux.
            self.config = config or h.appdata()
            if config is None:
                shutil.rmtree(self.config / "QUILM Console", ignore_errors=True)
            # The disk driver here too: no host sound driver is asked, so nothing but the
            # console itself could print.
            env.update(SDL_DISKAUDIOFILE=h.win_path(self.audio_file))
            cmd = [h.args.wine, str(h.args.console),
                   *(h.win_path(a) if isinstance(a, Path) or str(a).startswith("/") else a for a in argv)]
        self.stdout = open(self.dir / "stdout", "wb")
        self.stderr = open(self.dir / "stderr", "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([str(c) for c in cmd], stdin=subprocess.DEVNULL,
                                     stdout=self.stdout, stderr=self.stderr, env=env, cwd=self.dir)
        self.wid = None
        self.shots = 0

    # -- window

    def window(self):
        if self.wid is None:
            def probe():
                if self.proc.poll() is not None:
                    raise CheckFailed(f"the console exited with {self.proc.returncode} before its window showed")
                # Wine's windows carry the pid of its own loader, not of the runner started
                # here; one console runs at a time, so the name is enough there.
                pid = [] if self.h.windows else ["--pid", self.proc.pid]
                res = run(["xdotool", "search", "--onlyvisible", *pid, "--name", "^QUILM Console"],
                          check=False)
                ids = res.stdout.split()
                return ids[0].decode() if ids else None
            self.wid = wait_for("the console window maps", probe, timeout=20)
            self.park_pointer()
        return self.wid

    def title(self):
        return run(["xdotool", "getwindowname", self.window()]).stdout.decode().rstrip("\n")

    def wait_title(self, title, timeout=15):
        return wait_for(f'window title "{title}"', self.title, lambda t: t == title, timeout=timeout)

    def screenshot(self):
        res = run(["import", "-silent", "-window", self.window(), "-depth", "8", "ppm:-"])
        img = Image.from_ppm(res.stdout)
        if (img.w, img.h) != (WINDOW_W, WINDOW_H):
            raise CheckFailed(f"window inner size is {img.w}x{img.h}, not {WINDOW_W}x{WINDOW_H}")
        self.shots += 1
        self.last_shot = img
        if self.h.keep:
            img.save(self.dir / f"shot-{self.shots:03d}.ppm")
        return img

    def park_pointer(self):
        # Far from every button, so that nothing is drawn hovered.
        run(["xdotool", "mousemove", "1020", "760"])

    def focus(self):
        run(["xdotool", "windowfocus", "--sync", self.window()])

    def keydown(self, key):
        self.focus()
        run(["xdotool", "keydown", key])

    def keyup(self, key):
        run(["xdotool", "keyup", key])

    def key(self, key):
        self.focus()
        run(["xdotool", "key", key])

    def click(self, x, y):
        run(["xdotool", "mousemove", "--window", self.window(), int(x), int(y)])
        run(["xdotool", "click", "1"])
        time.sleep(0.05)
        self.park_pointer()

    def click_rect(self, rect):
        self.click((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)

    def toolbar_buttons(self, img=None):
        img = img or self.screenshot()
        return [b for b in buttons_in(img, 0, 60) if b[1] < 40]

    # -- end

    def close(self, timeout=10):
        """Closes the window as a window manager's close button does; returns the exit status."""
        run([self.h.args.wm_close, self.window()])
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise CheckFailed("the console did not exit after its window was closed")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def check_quiet(self):
        """Nothing on stdout or stderr, apart from SDL's own disk-driver banner."""
        self.stdout.flush()
        self.stderr.flush()
        out = (self.dir / "stdout").read_bytes()
        err = (self.dir / "stderr").read_bytes()
        lines = [l for l in err.decode(errors="replace").splitlines()
                 if "You are using the SDL disk i/o audio driver" not in l]
        if len(lines) != len(err.decode(errors="replace").splitlines()):
            self.h.note("stderr carries SDL's disk-driver banner")
        if out or lines:
            raise CheckFailed(f"the console printed: stdout {out[:500]!r} stderr {chr(10).join(lines)[:800]!r}")


# ---------------------------------------------------------------------------- helpers of the checks

def wait_solid(c, colour, what, timeout=10):
    found = {}

    def probe():
        img = c.screenshot()
        found["img"] = img
        return solid_picture(img, colour)
    res = wait_for(what, probe, lambda r: r is not None, timeout=timeout)
    return found["img"], res


def wait_error_line(c, rows=40, timeout=15):
    return wait_for("the light-red error line in the toolbar", c.screenshot,
                    lambda i: error_pixels(i, rows) >= 20, timeout=timeout)


def read_store(config):
    path = Path(config) / "QUILM Console"
    stores = sorted(path.glob("*.json")) if path.is_dir() else []
    if not stores:
        raise CheckFailed(f"no settings store under {path}")
    entries = {}
    for s in stores:
        data = json.loads(s.read_text())
        entries.update({k: v for k, v in data.items() if isinstance(v, str)})
    return entries


def bindings_of(text):
    return dict(pair.split("=", 1) for pair in text.split(";") if "=" in pair)


def assert_eq(what, got, want):
    if got != want:
        raise CheckFailed(f"{what}: expected {want!r}, got {got!r}")


# ---------------------------------------------------------------------------- the checks

def check_key_colours(h):
    """Command line start, title, picture geometry, keys, battery save, exit status."""
    cart = h.cartridge(h.args.key_colours, "key colours.fa.gz", version=2)  # blank in the name on purpose
    c = h.start("key_colours", [cart])
    try:
        c.wait_title("QUILM Console - KEY COLOURS")
        img, (t, rect) = wait_solid(c, NAVY, "the navy picture of key_colours.gba")
        if not 20 <= t <= 60:
            raise CheckFailed(f"toolbar height {t} is implausible")
        print(f"  picture at {tuple(round(v, 1) for v in rect)} below a toolbar of {t} px", flush=True)

        # Each bound key changes the picture while held and only then.
        for key, bit in (("z", KEY_A), ("x", KEY_B), ("s", KEY_R)):
            c.keydown(key)
            try:
                wait_solid(c, key_colour_rgb(1 << bit), f"the colour of GBA key {bit} while {key} is held")
            finally:
                c.keyup(key)
            wait_solid(c, NAVY, f"navy again after {key} is released")
        c.keydown("z")
        c.keydown("x")
        try:
            wait_solid(c, key_colour_rgb((1 << KEY_A) | (1 << KEY_B)), "the colour of A and B held together")
        finally:
            c.keyup("x")
            c.keyup("z")
        assert_eq("exit status after closing the window", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()

    sav = cart.parent / "key colours.sav"
    data = sav.read_bytes() if sav.exists() else b""
    assert_eq("size of the battery save beside the cartridge", len(data), SRAM_SIZE)
    assert_eq("battery save tag", data[:16], SRAM_TAG)
    assert_eq("battery save boot counter after the first start", data[16], 0)

    # A second start reads the battery save back: the boot counter goes up by one.
    c = h.start("key_colours_again", [cart])
    try:
        c.wait_title("QUILM Console - KEY COLOURS")
        wait_solid(c, NAVY, "the navy picture on the second start")
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()
    assert_eq("battery save boot counter after the second start", sav.read_bytes()[16], 1)


def check_sound(h):
    """The device stream holds the program's tone at its level, without gaps."""
    cart = h.cartridge(h.args.key_colours, "tone.fasta")
    c = h.start("sound", [cart])
    try:
        c.wait_title("QUILM Console - KEY COLOURS")
        wait_solid(c, NAVY, "the game running")
        frame_bytes = 2 * DEVICE_CHANNELS

        def tone_start():
            data = c.audio_file.read_bytes() if c.audio_file.exists() else b""
            s = array.array("h", data[: len(data) // 2 * 2])
            for i, v in enumerate(s):
                if abs(v) > 1000:
                    return i // DEVICE_CHANNELS
            return None
        start = wait_for("the tone in the device stream", tone_start, lambda v: v is not None, timeout=10)
        # Listen for three seconds of play.
        want_frames = start + 4 * DEVICE_RATE
        wait_for("three seconds of the device stream",
                 lambda: c.audio_file.stat().st_size // frame_bytes, lambda n: n >= want_frames, timeout=15)
        data = c.audio_file.read_bytes()
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()

    s = array.array("h", data[: len(data) // frame_bytes * frame_bytes])
    # Skip the first second after the tone starts: the queue fills then.
    a = (start + DEVICE_RATE) * DEVICE_CHANNELS
    b = (start + 4 * DEVICE_RATE) * DEVICE_CHANNELS
    left, right = s[a:b:2], s[a + 1:b:2]
    if left != right:
        raise CheckFailed("left and right differ; the program plays the same tone on both sides")

    # The longest run of silence (both channels exactly 0).
    longest = run_len = 0
    for v in left:
        run_len = run_len + 1 if v == 0 else 0
        longest = max(longest, run_len)
    limit = MAX_GAP_BUFFERS * DEVICE_BUFFER_FRAMES
    print(f"  longest silence while playing: {longest} frames ({longest / DEVICE_RATE * 1000:.1f} ms)", flush=True)
    if longest > limit:
        raise CheckFailed(f"a gap of {longest} silent frames in the tone (more than {MAX_GAP_BUFFERS} device buffers)")

    # Frequency and level, measured over the stretches that carry sound.
    sounding = [v for v in left if v != 0]
    crossings = sum(1 for i in range(1, len(left)) if (left[i - 1] < 0) != (left[i] < 0) and left[i] != 0)
    seconds = len(left) / DEVICE_RATE
    freq = crossings / 2 / seconds
    rms = math.sqrt(sum(v * v for v in sounding) / max(1, len(sounding)))
    print(f"  tone: {freq:.1f} Hz, RMS {rms:.0f} (signed 16-bit, {DEVICE_RATE} Hz stereo)", flush=True)
    if abs(freq - TONE_HZ) > TONE_HZ * 0.02:
        raise CheckFailed(f"the tone is {freq:.1f} Hz, not {TONE_HZ:g} Hz")
    if abs(rms - TONE_RMS_S16) > TONE_RMS_S16 * 0.10:
        raise CheckFailed(f"the tone's RMS level is {rms:.0f}, not about {TONE_RMS_S16:.0f}")


def latch(c, key, colour, what):
    # Held until the game has seen it: a press shorter than a frame may never reach it.
    c.keydown(key)
    try:
        wait_solid(c, colour, what)
    finally:
        c.keyup(key)


def start_key_latch(h, name):
    """Starts key_latch.gba from a cartridge and waits for its navy picture. Gives the
    console, the path of the cartridge's state file and the rows of the toolbar's text."""
    cart = h.cartridge(h.args.key_latch, "latch.fasta.gz")
    c = h.start(name, [cart])
    try:
        c.wait_title("QUILM Console - KEY LATCH")
        _, (t, _) = wait_solid(c, NAVY, "the navy picture of key_latch.gba")
    except BaseException:
        c.kill()
        raise
    return c, cart.parent / "latch.state", t


def check_save_states(h):
    """F9 with no state, F5 writes the state file, F9 brings the saved picture back."""
    c, state, t = start_key_latch(h, "save_states")
    try:
        c.key("F9")
        wait_error_line(c, rows=t)
        if state.exists():
            raise CheckFailed("F9 made a state file")

        latch(c, "z", RED, "the latched red picture")
        c.key("F5")
        wait_for("the .state file of 397,312 bytes beside the cartridge",
                 lambda: state.stat().st_size if state.exists() else None, lambda n: n == STATE_SIZE)
        wait_for("the error line to clear after the save", c.screenshot, lambda i: error_pixels(i, t) == 0)

        latch(c, "x", GREEN, "the latched green picture")
        c.key("F9")
        wait_solid(c, RED, "the saved red picture after F9")
        time.sleep(0.3)
        wait_solid(c, RED, "the saved red picture staying")

        # A damaged state is refused and the game goes on.
        state.write_bytes(b"\0" * 100)
        latch(c, "x", GREEN, "green again")
        c.key("F9")
        wait_error_line(c, rows=t)
        wait_solid(c, GREEN, "the game unchanged after a damaged state")
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()


def crafted_states(genuine):
    """Hostile state files written over a genuine one (offsets in mGBA 0.10's GBA state):
    the first four crashed or froze mGBA 0.10.1 when loaded over a running game."""
    def put(data, at, value, size):
        data[at:at + size] = value.to_bytes(size, "little", signed=value < 0)

    def sound_sample(value):
        s = bytearray(genuine)
        put(s, 0x400 + 0x82, 0x330E, 2)  # SOUNDCNT_H: direct sound A and B on, timer 0
        put(s, 0x400 + 0x84, 0x0080, 2)  # SOUNDCNT_X: sound on
        put(s, 0x200 + 0x10, 0x40, 4)    # timer 0 running
        put(s, 0x1D4, value, 4)          # cycles to the next audio sample
        return bytes(s)

    halted = bytearray(genuine)
    put(halted, 0x200 + 2 * 0x14 + 0x10, 0xEF, 4)  # timer 2: prescale shift 15
    put(halted, 0x31C, 1, 4)                       # CPU halted
    vcount = bytearray(genuine)
    put(vcount, 0x400 + 0x06, 228, 2)
    # Four running timers that last counted almost 2^31 cycles ago: catching up on every
    # overflow since stalled mGBA 0.10.5 for about six seconds.
    stale = bytearray(genuine)
    for t in range(4):
        put(stale, 0x200 + t * 0x14, 0xFFFF, 2)             # reload
        put(stale, 0x200 + t * 0x14 + 0x04, 0x80100000, 4)  # last count, relative
        put(stale, 0x200 + t * 0x14 + 0x10, 0x40, 4)        # running
    return [("audio sample counter 0x1000", sound_sample(0x1000)),
            ("audio sample counter 0x10000", sound_sample(0x10000)),
            ("timer 2 prescale 15 with the CPU halted", bytes(halted)),
            ("VCOUNT 228", bytes(vcount)),
            ("four timers that last counted long ago", bytes(stale))]


def check_hostile_states(h):
    """Crafted state files are refused on F9: the game keeps running and the console closes normally."""
    c, state, t = start_key_latch(h, "hostile_states")
    try:
        c.key("F5")
        genuine = wait_for("the .state file of 397,312 bytes beside the cartridge",
                           lambda: state.read_bytes() if state.exists() else None,
                           lambda b: b is not None and len(b) == STATE_SIZE)
        colours = [("z", RED, "red"), ("x", GREEN, "green")]
        for i, (name, data) in enumerate(crafted_states(genuine)):
            state.write_bytes(data)
            c.key("F9")
            wait_error_line(c, rows=t)
            key, colour, colour_name = colours[i % 2]
            latch(c, key, colour, f"the game running on, latched {colour_name}, after the state with {name}")
            print(f"  refused: {name}", flush=True)
            # A save clears the error line for the next state.
            c.key("F5")
            wait_for("the error line to clear after a save", c.screenshot, lambda i: error_pixels(i, t) == 0)
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()


def check_gba_tests(h):
    """Public test programs show exactly what mGBA shows, from each kind of cartridge."""
    cases = [
        ("memory.gba", "memory.fasta", 1, ()),
        ("arm.gba", "arm.fa.gz", 2, ()),
        ("hello.gba", "hello.fna.gz", 1, ("--zstd",)),
        ("hello.gba", "hello2.FASTA", 2, ("--zstd",)),
    ]
    for rom, name, version, extra in cases:
        expected = load_expected_frame(Path(__file__).parent / "expected" / (Path(rom).stem + ".txt"))
        cart = h.cartridge(Path(h.args.gba_tests) / rom, name, version, extra)
        c = h.start(f"gba_{name}", [cart])
        try:
            c.wait_title(f"QUILM Console - {GBA_TESTS_TITLE}")
            found = {}

            def probe():
                img = c.screenshot()
                found["img"] = img
                return find_frame(img, expected)
            wait_for(f"{rom} from {name} showing mGBA's picture", probe, lambda r: r is not None, timeout=20)
            print(f"  {rom} from {name} (v{version}{' zstd' if extra else ''}): as mGBA shows it", flush=True)
            assert_eq("exit status", c.close(), 0)
            c.check_quiet()
        finally:
            c.kill()


def check_drop(h):
    """A dropped cartridge loads, also over a running game; of several dropped files the
    first is taken; a dropped file of another kind shows the error line."""
    expected = load_expected_frame(Path(__file__).parent / "expected" / "hello.txt")
    cart = h.cartridge(Path(h.args.gba_tests) / "hello.gba", "hello 100%.fa", version=2)
    second = h.cartridge(h.args.key_colours, "second.fasta")
    other = h.tmp / "carts" / "notes.txt"
    other.write_text("not a cartridge\n")
    c = h.start("drop", [])
    try:
        c.wait_title("QUILM Console")
        c.window()
        run([h.args.xdnd_send, c.window(), other])
        wait_error_line(c)
        assert_eq("title after a rejected drop", c.title(), "QUILM Console")

        run([h.args.xdnd_send, c.window(), cart])
        c.wait_title(f"QUILM Console - {GBA_TESTS_TITLE}")
        wait_for("the dropped hello.gba showing its picture", c.screenshot,
                 lambda i: find_frame(i, expected) is not None, timeout=20)
        if error_pixels(c.last_shot, 40):
            raise CheckFailed("the error line stayed after a good load")

        run([h.args.xdnd_send, c.window(), second, other])
        c.wait_title("QUILM Console - KEY COLOURS")
        img, (t, _) = wait_solid(c, NAVY, "the second cartridge replacing the first")
        time.sleep(0.3)
        if error_pixels(c.screenshot(), t):
            raise CheckFailed("the second file of a drop was loaded too")
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()


def type_into_gtk_dialog(c, path):
    def dialog():
        res = run(["xdotool", "search", "--onlyvisible", "--pid", c.proc.pid, "--name", "."], check=False)
        ids = [i.decode() for i in res.stdout.split() if i.decode() != c.window()]
        return ids[0] if ids else None
    wid = wait_for("the file dialog", dialog, timeout=15)
    time.sleep(1.0)  # GTK drops keys typed before the dialog is ready
    run(["xdotool", "windowfocus", "--sync", wid])
    run(["xdotool", "key", "--clearmodifiers", "ctrl+l"])
    time.sleep(0.3)
    run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"])
    run(["xdotool", "type", "--delay", "20", path])


def type_into_windows_dialog(c, path):
    def dialog():
        res = run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False)
        ids = [i.decode() for i in res.stdout.split() if i.decode() != c.window()]
        return ids[-1] if ids else None
    wid = wait_for("the file dialog", dialog, timeout=15)
    time.sleep(1.0)
    run(["xdotool", "windowfocus", "--sync", wid])
    # The file name box has the focus when the dialog opens.
    run(["xdotool", "type", "--delay", "20", path])


def check_dialog(h):
    """Open cartridge, a path typed into the file dialog (GTK's; on Windows the system's,
    with a Z:\\ path), the game runs."""
    cart = h.cartridge(h.args.key_colours, "dialog.fa")
    c = h.start("dialog", [])
    try:
        c.wait_title("QUILM Console")
        buttons = wait_for("the toolbar's buttons", c.toolbar_buttons, lambda b: len(b) >= 2)
        c.click_rect(buttons[0])  # "Open cartridge"
        if h.windows:
            type_into_windows_dialog(c, h.win_path(cart))
        else:
            type_into_gtk_dialog(c, str(cart))
        time.sleep(0.2)
        run(["xdotool", "key", "Return"])
        c.wait_title("QUILM Console - KEY COLOURS", timeout=20)
        wait_solid(c, NAVY, "the game opened from the dialog")
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()


def check_controls(h):
    """A key rebound on the Controls page is stored and shown on the next start."""
    config = h.tmp / "controls-config"
    if h.windows:
        # %APPDATA% of the prefix's user, emptied first and kept across the two runs.
        config = h.appdata()
        shutil.rmtree(config / "QUILM Console", ignore_errors=True)
    c = h.start("controls_default", [], config=config)
    try:
        c.wait_title("QUILM Console")
        before = wait_for("the welcome page", c.screenshot, lambda i: len(welcome_key_lines(i)) == 10)
        buttons = c.toolbar_buttons(before)
        c.click_rect(buttons[1])  # "Controls"

        def grid():
            img = c.screenshot()
            return [b for b in buttons_in(img, 45, img.h) if b[1] > 45]
        page = wait_for("the Controls page's buttons", grid, lambda b: len(b) >= 12)
        keys, footer = page[:10], page[10:12]
        c.click_rect(keys[4])  # row A (Up, Down, Left, Right, A, ...)
        time.sleep(0.2)
        c.key("s")  # the key of R: A takes it, R gets A's Z
        time.sleep(0.2)
        c.click_rect(footer[1])  # "Done"
        after = wait_for("the welcome page again", c.screenshot, lambda i: len(welcome_key_lines(i)) == 10)
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()

    if h.windows and not (config / "QUILM Console" / "settings.json").is_file():
        raise CheckFailed(f"no settings.json in {config / 'QUILM Console'}")
    stored = read_store(config).get("key_bindings")
    if stored is None:
        raise CheckFailed("no key_bindings entry in the settings store")
    b = bindings_of(stored)
    assert_eq("A in the stored bindings", b.get("A"), "S")
    assert_eq("R in the stored bindings", b.get("R"), "Z")

    c = h.start("controls_again", [], config=config)
    try:
        c.wait_title("QUILM Console")
        again = wait_for("the welcome page on the next start", c.screenshot, lambda i: len(welcome_key_lines(i)) == 10)
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()

    # The welcome page lists Up, Down, Left, Right, A, B, L, R, Start, Select; the A line now
    # ends in the key that the R line showed before (S), and the R line in A's old Z.
    for img, label in ((after, "after Done"), (again, "on the next start")):
        old, new = welcome_key_lines(before), welcome_key_lines(img)
        bg_old, bg_new = page_bg(before), page_bg(img)
        a_new, r_new = last_word(img, new[4], bg_new), last_word(img, new[7], bg_new)
        a_old, r_old = last_word(before, old[4], bg_old), last_word(before, old[7], bg_old)
        if not word_distance(a_new, r_old) < word_distance(a_new, a_old):
            raise CheckFailed(f"the welcome page {label} does not show S for A")
        if not word_distance(r_new, a_old) < word_distance(r_new, r_old):
            raise CheckFailed(f"the welcome page {label} does not show Z for R")


def page_bg(img):
    return img.px(4, img.h - 4)


def welcome_key_lines(img):
    """The ten key lines of the welcome page: the ten lines above its last (F5/F9) line."""
    lines = text_lines(img, 45, page_bg(img))
    return lines[-11:-1] if len(lines) >= 14 else []


def check_bad_input(h):
    """Damaged cartridge while a game runs, an empty path and a missing file."""
    good = h.cartridge(h.args.key_colours, "good.fasta")
    damaged = h.tmp / "carts" / "damaged.fasta"
    text = good.read_bytes()
    # Flip one base of the payload: the MD5 check must catch it.
    i = text.rfind(b"A", 0, len(text) - 100)
    damaged.write_bytes(text[:i] + b"C" + text[i + 1:])

    c = h.start("bad_damaged", [good])
    try:
        c.wait_title("QUILM Console - KEY COLOURS")
        img, (t, _) = wait_solid(c, NAVY, "the game running")
        run([h.args.xdnd_send, c.window(), damaged])
        wait_error_line(c, rows=t)
        assert_eq("title after the damaged cartridge", c.title(), "QUILM Console - KEY COLOURS")
        c.keydown("z")
        try:
            wait_solid(c, RED, "the game still running and taking keys")
        finally:
            c.keyup("z")
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()

    for label, arg in (("empty", ""), ("missing", str(h.tmp / "carts" / "missing.fa.gz"))):
        c = h.start(f"bad_{label}", [arg])
        try:
            c.wait_title("QUILM Console")
            img = wait_error_line(c)
            if welcome_key_lines(img) == []:
                raise CheckFailed(f"{label} path: the welcome page is not shown")
            time.sleep(0.3)
            assert_eq(f"title with the {label} path", c.title(), "QUILM Console")
            assert_eq("exit status", c.close(), 0)
            c.check_quiet()
        finally:
            c.kill()


# The Linux checks whose observations hold under Wine. The sound check measures the device
# stream in real time, which says more about Wine's scheduling than about the console.
WINDOWS_CHECKS = ["key_colours", "save_states", "gba_tests", "drop", "dialog", "controls", "bad_input"]

CHECKS = {
    "key_colours": check_key_colours,
    "sound": check_sound,
    "save_states": check_save_states,
    "hostile_states": check_hostile_states,
    "gba_tests": check_gba_tests,
    "drop": check_drop,
    "dialog": check_dialog,
    "controls": check_controls,
    "bad_input": check_bad_input,
}


WINE_EXIT_FAULT = "Inconsistency detected by ld.so"


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--console", required=True)
    p.add_argument("--make-cartridge", required=True)
    p.add_argument("--xdnd-send", required=True)
    p.add_argument("--wm-close", required=True)
    p.add_argument("--key-colours", required=True)
    p.add_argument("--key-latch", required=True)
    p.add_argument("--gba-tests", required=True)
    p.add_argument("--check", action="append", choices=sorted(CHECKS))
    p.add_argument("--keep", action="store_true", help="keep the temporary folder and screenshots")
    p.add_argument("--windows", action="store_true", help="the console is the Windows .exe, run under Wine")
    p.add_argument("--wine", help="runner of Windows programs (tests/support/with-wine)")
    args = p.parse_args()
    if args.windows and not (args.wine and "WINEPREFIX" in os.environ):
        sys.exit("e2e: --windows needs --wine and WINEPREFIX")
    if "DISPLAY" not in os.environ:
        sys.exit("e2e: no DISPLAY; run under tests/support/with-xvfb")

    h = Harness(args)
    failed = []
    for name in args.check or (WINDOWS_CHECKS if args.windows else CHECKS):
        print(f"[ RUN  ] {name}", flush=True)
        begin = time.monotonic()
        for attempt in (1, 2):
            try:
                CHECKS[name](h)
                print(f"[  OK  ] {name} ({time.monotonic() - begin:.1f} s)", flush=True)
                break
            except CheckFailed as e:
                # Wine's own loader now and then trips an assertion while a process exits;
                # that is Wine's, not the console's: such a check runs once more.
                if args.windows and attempt == 1 and WINE_EXIT_FAULT in str(e):
                    print(f"[ RETRY] {name}: Wine's loader failed at exit", flush=True)
                    # The second attempt starts from fresh runs and cartridges.
                    for sub in ("runs", "carts"):
                        if (h.tmp / sub).exists():
                            (h.tmp / sub).rename(h.tmp / f"{sub}-before-retry-{name}")
                    continue
                failed.append(name)
                print(f"[ FAIL ] {name}: {e}", flush=True)
                break
    if h.keep:
        print(f"kept {h.tmp}")
    h.cleanup()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
