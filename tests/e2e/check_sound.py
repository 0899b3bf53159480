"""Sound: the device stream that SDL's disk driver writes holds the program's tone."""
import array
import math

from driver.base import CheckFailed, assert_eq, wait_for
from driver.console import wait_solid
from driver.programs import NAVY


# The tone of key_colours.gba: a 512 Hz square wave. mGBA 0.10.1 read at 48 kHz through its
# resampler gives it an RMS level of 5,676 in signed 16-bit samples (left = right).
TONE_HZ = 512.0
TONE_RMS_S16 = 5676.0

# SDL's disk driver takes the format the console asks for; without a default device the
# console asks for 48 kHz, signed 16-bit, stereo, and lets SDL choose the buffer: a power of
# two of at least 46 ms, 4,096 frames at 48 kHz.
DEVICE_RATE = 48_000
DEVICE_CHANNELS = 2
DEVICE_BUFFER_FRAMES = 4096
MAX_GAP_BUFFERS = 3


def check_sound(h):
    """The device stream holds the program's tone at its level, without gaps."""
    cart = h.cartridge(h.args.key_colours, "tone.fasta")
    c = h.start("sound", [cart])
    try:
        c.wait_title("QUILM Console - KEY COLOURS")
        wait_solid(c, NAVY, "the game running")
        frame_bytes = 2 * DEVICE_CHANNELS

        def tone_start():
            data = c.audio_file.read_bytes() if c.audio_file.exists() else b""
            s = array.array("h", data[: len(data) // 2 * 2])
            for i, v in enumerate(s):
                if abs(v) > 1000:
                    return i // DEVICE_CHANNELS
            return None
        start = wait_for("the tone in the device stream", tone_start, lambda v: v is not None, timeout=10)
        # Listen for three seconds of play.
        want_frames = start + 4 * DEVICE_RATE
        wait_for("three seconds of the device stream",
                 lambda: c.audio_file.stat().st_size // frame_bytes, lambda n: n >= want_frames, timeout=15)
        data = c.audio_file.read_bytes()
        assert_eq("exit status", c.close(), 0)
        c.check_quiet()
    finally:
        c.kill()

    s = array.array("h", data[: len(data) // frame_bytes * frame_bytes])
    # Skip the first second after the tone starts: the queue fills then.
    a = (start + DEVICE_RATE) * DEVICE_CHANNELS
    b = (start + 4 * DEVICE_RATE) * DEVICE_CHANNELS
    left, right = s[a:b:2], s[a + 1:b:2]
    if left != right:
        raise CheckFailed("left and right differ; the program plays the same tone on both sides")

    # The longest run of silence (both channels exactly 0).
    longest = run_len = 0
    for v in left:
        run_len = run_len + 1 if v == 0 else 0
        longest = max(longest, run_len)
    limit = MAX_GAP_BUFFERS * DEVICE_BUFFER_FRAMES
    print(f"  longest silence while playing: {longest} frames ({longest / DEVICE_RATE * 1000:.1f} ms)", flush=True)
    if longest > limit:
        raise CheckFailed(f"a gap of {longest} silent frames in the tone (more than {MAX_GAP_BUFFERS} device buffers)")

    # Frequency and level, measured over the stretches that carry sound.
    sounding = [v for v in left if v != 0]
    crossings = sum(1 for i in range(1, len(left)) if (left[i - 1] < 0) != (left[i] < 0) and left[i] != 0)
    seconds = len(left) / DEVICE_RATE
    freq = crossings / 2 / seconds
    rms = math.sqrt(sum(v * v for v in sounding) / max(1, len(sounding)))
    print(f"  tone: {freq:.1f} Hz, RMS {rms:.0f} (signed 16-bit, {DEVICE_RATE} Hz stereo)", flush=True)
    if abs(freq - TONE_HZ) > TONE_HZ * 0.02:
        raise CheckFailed(f"the tone is {freq:.1f} Hz, not {TONE_HZ:g} Hz")
    if abs(rms - TONE_RMS_S16) > TONE_RMS_S16 * 0.10:
        raise CheckFailed(f"the tone's RMS level is {rms:.0f}, not about {TONE_RMS_S16:.0f}")


CHECKS = {
    "sound": check_sound,
}
