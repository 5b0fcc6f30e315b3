"""Waits that hold on a busy machine.

Waits are written in seconds of an idle machine. A loaded one stretches each
wait by its load per core when the wait begins (at least 1, at most
LOAD_STRETCH_MOST), so a busy machine slows a test without failing it while a
real hang still ends in bounded time."""
import os
import time

LOAD_STRETCH_MOST = 4.0


def load_stretch():
    """How much longer than on an idle machine a wait may take now."""
    try:
        per_core = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        return 1.0
    return min(LOAD_STRETCH_MOST, max(1.0, per_core))


def patience(seconds):
    """The seconds a wait of `seconds` on an idle machine gets now."""
    return seconds * load_stretch()


def until(seconds):
    """The monotonic time at which a wait of `seconds` (idle machine) that begins now ends."""
    return time.monotonic() + patience(seconds)
