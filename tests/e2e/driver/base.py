"""Plumbing shared by the driver and the checks: failures, waiting, running tools."""
import subprocess
import time


class CheckFailed(Exception):
    pass


def wait_for(what, probe, accept=bool, timeout=10.0, interval=0.05):
    """Polls probe() until accept(observation) holds; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        seen = probe()
        if accept(seen):
            return seen
        if time.monotonic() > deadline:
            raise CheckFailed(f"{what}: not seen within {timeout:g} s (last seen: {describe(seen)})")
        time.sleep(interval)


def describe(value):
    if hasattr(value, "describe"):
        return value.describe()
    text = repr(value)
    return text if len(text) < 300 else text[:300] + "..."


def run(cmd, check=True, **kw):
    res = subprocess.run([str(c) for c in cmd], stdin=subprocess.DEVNULL, capture_output=True, **kw)
    if check and res.returncode != 0:
        raise CheckFailed(f"{' '.join(map(str, cmd))} exited {res.returncode}: {res.stderr.decode(errors='replace')}")
    return res


def assert_eq(what, got, want):
    if got != want:
        raise CheckFailed(f"{what}: expected {want!r}, got {got!r}")
