"""Start from the command line: the window's title, where the picture lies, keys reaching
the game, the battery save beside the cartridge, the exit status."""
from driver.base import CheckFailed, assert_eq
from driver.console import wait_solid
from driver.programs import KEY_A, KEY_B, KEY_R, NAVY, SRAM_SIZE, SRAM_TAG, key_colour_rgb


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


CHECKS = {
    "key_colours": check_key_colours,
}
