"""The picture: public test programs, from each kind of cartridge, as mGBA shows them."""
from pathlib import Path

from driver.base import assert_eq, wait_for
from driver.picture import find_frame, load_expected_frame
from driver.programs import GBA_TESTS_TITLE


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


CHECKS = {
    "gba_tests": check_gba_tests,
}
