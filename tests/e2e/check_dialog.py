"""The open-file dialog: GTK's on Linux, the system's under Wine."""
import time

from driver.base import assert_eq, run, wait_for
from driver.console import wait_solid
from driver.programs import NAVY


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
        c.click_button("Open cartridge")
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


CHECKS = {
    "dialog": check_dialog,
}
