"""File drops onto the window (XDND, sent by a small X client of our own)."""
import time
from pathlib import Path

from driver.base import CheckFailed, assert_eq, run, wait_for
from driver.console import wait_error_line, wait_solid
from driver.picture import error_pixels, find_frame, load_expected_frame
from driver.programs import GBA_TESTS_TITLE, NAVY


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


CHECKS = {
    "drop": check_drop,
}
