"""jogpad's Windows build under wine, with and without a console.

With a pseudo-terminal as its terminal, wine gives the program a console whose
keys come from that terminal: the jog key sequences of the native suite are
typed there, and the counts, text and board calls must be those of the native
build given the same keys. Standard output goes to a pipe, since wine's console
redraws the screen with cursor controls; what the program prints is the same.

Without a console, keys come only from the console itself, never from standard
input, so it stops with its message after a full power-up and power-down,
whatever is piped in."""

import fcntl
import os
import select
import subprocess
import sys
import tempfile
import termios
import time
import unittest
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import POWER_UP, POWER_DOWN, comparable, program, run, without_waits  # noqa: E402
import test_jogpad  # noqa: E402  (its cases; imported whole so its own tests are not collected here)
from test_jogpad import BURST, CLOSING, START, counts  # noqa: E402

HAS_JOGPAD = os.path.exists(os.path.join(os.environ.get("E2E_BIN_DIR", ""), "jogpad.exe"))
PATIENCE = 120  # seconds; wine under emulation starts slowly


@dataclass
class KeyedRun:
    console: str
    status: int
    calls: list


def jog(command, keys):
    """Starts `command` with a fresh pseudo-terminal as its controlling terminal,
    types `keys` and then p once the start-up text is out, and waits for the end."""
    master, slave = os.openpty()
    out_read, out_write = os.pipe()
    with tempfile.TemporaryDirectory() as work:
        trace_path = os.path.join(work, "trace.txt")

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen(command, cwd=work, stdin=slave, stdout=out_write, stderr=slave,
                                   preexec_fn=own_terminal,
                                   env=dict(os.environ, BOARD_TRACE=trace_path, BOARD_FAST="1"))
        os.close(slave)
        os.close(out_write)
        printed = b""
        deadline = time.monotonic() + PATIENCE
        typed = False
        try:
            while True:
                if not typed and printed.replace(b"\r\n", b"\n").decode("latin-1").endswith(START):
                    os.write(master, (keys + "p").encode("latin-1"))
                    typed = True
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no end within {PATIENCE} s; printed {printed!r}")
                ready = select.select([out_read, master], [], [], left)[0]
                if master in ready:
                    try:
                        os.read(master, 4096)  # the console's own redrawing, not looked at
                    except OSError:
                        pass
                if out_read in ready:
                    chunk = os.read(out_read, 4096)
                    if not chunk:
                        break
                    printed += chunk
            status = process.wait(timeout=PATIENCE)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(out_read)
            os.close(master)
        with open(trace_path, newline="") as f:
            calls = without_waits(f.read().splitlines())
    return KeyedRun(printed.decode("latin-1").replace("\r\n", "\n"), status, calls)


@unittest.skipUnless(HAS_JOGPAD, "this build has no jogpad.exe")
class WithConsole(unittest.TestCase):
    # Beyond the native key table: keys wine's console reports as two codes, 0xE0
    # and then the key's own (Up gives 72, Ctrl+Left 115, Delete 83); none of these
    # second codes is a jog key, and every code after them still acts.
    CASES = test_jogpad.Keys.CASES + [
        ("two-code keys between jog keys", "z\x1b[A,\x1b[1;5D\x1b[3~z", ["z", ",", "z"],
         [counts(0, 100), counts(100, 100), counts(100, 200)]),
    ]

    def test_key_table_as_on_the_native_build(self):
        native = [os.path.join(os.environ["E2E_NATIVE_BIN_DIR"], "jogpad")]
        for what, keys, bursts, lines in self.CASES:
            with self.subTest(what):
                result = jog(program("jogpad"), keys)
                expected = POWER_UP + [c for key in bursts for c in BURST[key]] + POWER_DOWN
                self.assertEqual(result.console, START + "".join(lines) + CLOSING)
                self.assertEqual(result.status, 0)
                self.assertEqual(comparable(result.calls), comparable(expected))
                self.assertEqual(jog(native, keys), result)


@unittest.skipUnless(HAS_JOGPAD, "this build has no jogpad.exe")
class WithoutConsole(unittest.TestCase):
    def test_piped_keys_are_not_read_and_the_board_is_powered_down(self):
        result = run("jogpad", b"a,p")
        self.assertEqual(result.console, "\n\nNo console to read keys from. Program terminated.\n\n")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP + POWER_DOWN)


if __name__ == "__main__":
    unittest.main()
