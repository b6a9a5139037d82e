"""jogpad's Windows build under wine, with and without a console.

With a pseudo-terminal as its terminal, wine gives the program a console whose
keys come from that terminal: the jog key sequences of the native suite are
typed there, and the counts, text and board calls must be those of the native
build given the same keys. Standard output goes to a pipe, since wine's console
redraws the screen with cursor controls; what the program prints is the same.

Without a console, keys come only from the console itself, never from standard
input, so it stops with its message after a full power-up and power-down,
whatever is piped in."""

import os
import sys
import unittest
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import POWER_UP, POWER_DOWN, comparable, program, run, without_waits  # noqa: E402
from terminal import BURST, KEY_CASES, jog  # noqa: E402
from texts import CLOSING, JOG_START, NO_CONSOLE, counts  # noqa: E402

HAS_JOGPAD = os.path.exists(os.path.join(os.environ.get("E2E_BIN_DIR", ""), "jogpad.exe"))
PATIENCE = 120  # seconds; wine under emulation starts slowly


@dataclass
class KeyedRun:
    console: str
    status: int
    calls: list


def jog_on(command, keys):
    """`command` on a fresh pseudo-terminal, with `keys` and then p typed once
    the start-up text is out; its standard output goes to a pipe."""
    status, console, trace, _ = jog(keys, command=command, console_pipe=True, patience=PATIENCE,
                                    env={"BOARD_FAST": "1"})
    return KeyedRun(console, status, without_waits(trace))


@unittest.skipUnless(HAS_JOGPAD, "this build has no jogpad.exe")
class WithConsole(unittest.TestCase):
    # Beyond the native key table: keys wine's console reports as two codes, 0xE0
    # and then the key's own (Up gives 72, Ctrl+Left 115, Delete 83); none of these
    # second codes is a jog key, and every code after them still acts.
    CASES = KEY_CASES + [
        ("two-code keys between jog keys", "z\x1b[A,\x1b[1;5D\x1b[3~z", ["z", ",", "z"],
         [counts(0, 100), counts(100, 100), counts(100, 200)]),
    ]

    def test_key_table_as_on_the_native_build(self):
        native = [os.path.join(os.environ["E2E_NATIVE_BIN_DIR"], "jogpad")]
        for what, keys, bursts, lines in self.CASES:
            with self.subTest(what):
                result = jog_on(program("jogpad"), keys)
                expected = POWER_UP + [c for key in bursts for c in BURST[key]] + POWER_DOWN
                self.assertEqual(result.console, JOG_START + "".join(lines) + CLOSING)
                self.assertEqual(result.status, 0)
                self.assertEqual(comparable(result.calls), comparable(without_waits(expected)))
                self.assertEqual(jog_on(native, keys), result)


@unittest.skipUnless(HAS_JOGPAD, "this build has no jogpad.exe")
class WithoutConsole(unittest.TestCase):
    def test_piped_keys_are_not_read_and_the_board_is_powered_down(self):
        result = run("jogpad", b"a,p")
        self.assertEqual(result.console, NO_CONSOLE)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP + POWER_DOWN)


if __name__ == "__main__":
    unittest.main()
