#!/usr/bin/env python3
"""End-to-end checks of quilm-console: the real binary in a real X display (Xvfb, started by
tests/support/with-xvfb), driven and observed only from outside, as a user would: xdotool for
keys and clicks, screenshots for the picture, SDL's disk audio driver for the sound, an XDND
sender of our own for drops, and the files the console leaves beside the cartridge.

Standard library only. The driver (driver/) starts the console and reads what it shows; the
checks live in check_*.py by area. Run one with --check NAME (see CHECKS below) or all.

With --windows the console is the Windows .exe, run under Wine (--wine names the runner,
tests/support/with-wine): paths on its command line and in its dialog are Wine's Z:\\ paths,
its settings live under the Wine prefix's AppData, and the checks that need Linux (the sound
stream's timing) are left out (WINDOWS_CHECKS).
"""
import argparse
import os
import sys
import time

# Nothing written into the source tree: the checks import each other from there.
sys.dont_write_bytecode = True

import check_bad_input
import check_controls
import check_dialog
import check_drop
import check_launch
import check_pictures
import check_sound
import check_states
from driver.base import CheckFailed
from driver.console import Harness

CHECKS = {
    **check_launch.CHECKS,
    **check_sound.CHECKS,
    **check_states.CHECKS,
    **check_pictures.CHECKS,
    **check_drop.CHECKS,
    **check_dialog.CHECKS,
    **check_controls.CHECKS,
    **check_bad_input.CHECKS,
}

# The Linux checks whose observations hold under Wine. The sound check measures the device
# stream in real time, which says more about Wine's scheduling than about the console.
WINDOWS_CHECKS = ["key_colours", "save_states", "gba_tests", "drop", "dialog", "controls", "bad_input"]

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
