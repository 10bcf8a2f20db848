"""Polling waits with a readable failure.

The default timeout only catches "never": a busy two-core machine may take many times longer
than a quiet one, and a test never measures how fast something happens."""

import time


class WaitTimeout(AssertionError):
    pass


def wait_until(probe, timeout=30.0, interval=0.05, what="condition"):
    """Calls probe until it returns a truthy value and returns that value.

    Exceptions from probe count as "not yet"; the last one is named in the failure."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
            last_error = None
        except Exception as error:  # noqa: BLE001 - a probe may fail while things settle
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise WaitTimeout(f"timed out after {timeout:.1f}s waiting for {what}{detail}")
        time.sleep(interval)


def wait_equal(probe, expected, timeout=30.0, interval=0.05, what="value"):
    """Waits until probe() == expected; the failure shows the last value seen."""
    seen = []

    def matches():
        seen[:] = [probe()]
        return seen[0] == expected

    try:
        wait_until(matches, timeout=timeout, interval=interval, what=what)
    except WaitTimeout as error:
        last = seen[0] if seen else "nothing"
        raise WaitTimeout(f"{error}: expected {expected!r}, last {last!r}") from None
