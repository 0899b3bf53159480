"""The Controls page, and the settings store carrying a rebound key to the next start."""
import json
import shutil
from pathlib import Path

from driver.base import CheckFailed, assert_eq, wait_for
from driver.picture import last_word, page_bg, welcome_key_lines, word_distance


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
        c.click_button("Controls")
        c.click_rect(c.button_beside("A", timeout=15))
        c.widget("button", "Press a key", "the key of A waiting for a new one")
        c.key("s")  # the key of R: A takes it, R gets A's Z
        wait_for("the key of A taken", c.layout,
                 lambda w: w is not None and not any(t == "Press a key" for _, _, t in w))
        c.click_button("Done")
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


CHECKS = {
    "controls": check_controls,
}
