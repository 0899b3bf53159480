"""The console as a process in the test's X display: its start (a cartridge of its own, a
settings folder of its own, SDL's disk audio driver), its window, keys and clicks sent with
xdotool, screenshots with ImageMagick's import, and its close as a window manager asks.

With --windows the console is the Windows .exe, run under Wine: paths on its command line
and in its dialog are Wine's Z:\\ paths, and its settings live under the Wine prefix's
AppData."""
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from driver.base import CheckFailed, run, wait_for
from driver.picture import WINDOW_H, WINDOW_W, Image, error_pixels, shows_button, solid_picture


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
        self.layout_file = self.dir / "layout"
        env = dict(os.environ)
        env.update(
            XDG_CONFIG_HOME=str(self.config),
            XDG_DATA_HOME=str(self.dir / "data"),
            XDG_CACHE_HOME=str(self.dir / "cache"),
            SDL_AUDIODRIVER="disk",
            SDL_DISKAUDIOFILE=str(self.audio_file),
            QUILM_LAYOUT_FILE=str(self.layout_file),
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
            env.update(SDL_DISKAUDIOFILE=h.win_path(self.audio_file),
                       QUILM_LAYOUT_FILE=h.win_path(self.layout_file))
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

    # -- widgets, by what they show

    def layout(self):
        """The widgets of the last frame whose widgets changed, as the console writes them
        (QUILM_LAYOUT_FILE): [(kind, (x0, y0, x1, y1) in window pixels, text)], or None while
        the file is missing or half written."""
        try:
            lines = self.layout_file.read_text(encoding="utf-8").split("\n")
        except (FileNotFoundError, UnicodeDecodeError):
            return None
        if lines[-2:] != ["end", ""] or not lines[0].startswith("display\t"):
            return None
        # The console lays out in points; the window may hold more pixels per point.
        scale = WINDOW_W / float(lines[0].split("\t")[1])
        widgets = []
        for line in lines[1:-2]:
            kind, *rect, text = line.split("\t", 5)
            widgets.append((kind, tuple(float(v) * scale for v in rect), text))
        return widgets

    def widget(self, kind, text, what=None, timeout=10):
        """The rectangle of the first widget of that kind showing that text, once drawn."""
        def probe():
            found = [r for k, r, t in self.layout() or [] if k == kind and t == text]
            return found[0] if found else None
        rect = wait_for(what or f'the {kind} "{text}"', probe, lambda r: r is not None, timeout=timeout)
        if kind == "button":
            wait_for(f'the button "{text}" on screen at {rect}', self.screenshot,
                     lambda img: shows_button(img, rect), timeout=timeout)
        return rect

    def click_button(self, label, timeout=10):
        self.click_rect(self.widget("button", label, timeout=timeout))

    def button_beside(self, label, timeout=10):
        """The rectangle of the button on the same row as a label, to its right."""
        def probe():
            widgets = self.layout() or []
            rows = [r for k, r, t in widgets if k == "label" and t == label]
            if not rows:
                return None
            x0, y0, x1, y1 = rows[0]
            found = [r for k, r, t in widgets
                     if k == "button" and r[0] >= x1 and y0 <= (r[1] + r[3]) / 2 <= y1]
            return found[0] if found else None
        rect = wait_for(f'the button beside the label "{label}"', probe, lambda r: r is not None,
                        timeout=timeout)
        wait_for(f'the button beside "{label}" on screen at {rect}', self.screenshot,
                 lambda img: shows_button(img, rect), timeout=timeout)
        return rect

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


# ---------------------------------------------------------------------------- waiting for pictures

def wait_solid(c, colour, what, timeout=10):
    """Waits until the game shows one colour all over; gives the screenshot and where the
    picture lies (toolbar height, rect)."""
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
