"""What the test programs show and keep, as the checks observe it."""

# The title the public test programs (memory, arm, hello) carry in their header.
GBA_TESTS_TITLE = "GBA Tests"

# key_colours.gba (tests/roms/key_colours.s): the screen shows BASE ^ XOR of the held keys'
# entries; bits in GBA key order A, B, Select, Start, Right, Left, Up, Down, R, L.
KEY_COLOURS_BASE = 0x3000
KEY_XOR = [0x381F, 0x37E1, 0x4FDF, 0x33FE, 0x4FE1, 0x4C1D, 0x325F, 0x488F, 0x7254, 0x3200]
KEY_A, KEY_B, KEY_R = 0, 1, 8
# Its battery save: 32 KiB of SRAM starting with a tag, then a boot counter.
SRAM_SIZE = 32_768
SRAM_TAG = b"QUILM KEY COLOUR"

# The size of a save state file of mGBA 0.10's GBA core.
STATE_SIZE = 397_312


def key_colour_rgb(keys):
    c = KEY_COLOURS_BASE
    for bit, x in enumerate(KEY_XOR):
        if keys & (1 << bit):
            c ^= x
    widen = lambda v: (v << 3) | (v >> 2)  # how mGBA widens 5-bit channels
    return (widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31))


# key_latch.gba (tests/e2e/key_latch.s) shows the same colours as key_colours.gba but keeps
# the last keys pressed.
NAVY = key_colour_rgb(0)
RED = key_colour_rgb(1 << KEY_A)
GREEN = key_colour_rgb(1 << KEY_B)
