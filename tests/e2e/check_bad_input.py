"""Bad input: a damaged cartridge over a running game, an empty path, a missing file."""
import time

from driver.base import CheckFailed, assert_eq, run
from driver.console import wait_error_line, wait_solid
from driver.picture import welcome_key_lines
from driver.programs import NAVY, RED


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


CHECKS = {
    "bad_input": check_bad_input,
}
