"""Save states: F5 writes the state file beside the cartridge, F9 brings it back; damaged and
hostile state files are refused while the game runs on."""
import time

from driver.base import CheckFailed, assert_eq, wait_for
from driver.console import wait_error_line, wait_solid
from driver.picture import error_pixels
from driver.programs import GREEN, NAVY, RED, STATE_SIZE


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


CHECKS = {
    "save_states": check_save_states,
    "hostile_states": check_hostile_states,
}
