"""Ctrl-C in the console of a preview program under wine: the records are
completed, marked as interrupted, no new file is left beside them, and the
process ends with the status the system's default handling gives (that of the
same run keeping no records, whose Ctrl-C nothing of ours handles).

Wine turns a Ctrl-C typed on the terminal it makes the program's console into
the console's control event; with standard input on a pipe there is no
console, and no event to deliver. Ctrl-Break and the closing of the console
window come through the same handler, but wine (8.0) delivers neither: the
cases are there, skipped, for a wine that does."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import SOURCE, program  # noqa: E402
from terminal import Terminal  # noqa: E402

PREVIEW = os.environ.get("E2E_SIMULATED_BOARD") == "1" and bool(os.environ.get("E2E_RUNNER"))
SAMPLE_PATH = os.path.join(SOURCE, "examples", "stepcfg2.txt")
PATIENCE = 300  # seconds; wine under emulation starts slowly
# An order-12 run with a delay of 1 ms takes minutes: the interrupt comes long before its end.
ANSWERS = "12\r0.75\r1\rY\r"
# Under processor emulation wine's own end after the event is not the same
# twice: with no handler of ours (standard error a file, no records) the same
# run ended with status 1 or by SIGSEGV from one try to the next, at times
# before any handler could run.
EMULATED = os.environ.get("E2E_EMULATED") == "1"


@unittest.skipUnless(PREVIEW, "needs the Windows preview programs under wine "
                     "(tests/windows/check_windows_builds.py runs them)")
@unittest.skipIf(EMULATED, "wine under processor emulation ends a program after Ctrl-C by chance, "
                 "at times by SIGSEGV before any handler runs; the 64-bit run checks it")
class ConsoleControlEvents(unittest.TestCase):
    def run_interrupted(self, records, interrupt):
        """Starts an order-12 run keeping `records`, interrupts it by
        interrupt(terminal) once it moves, and hands back its status and the
        files its folder held at the end. interrupt returns whether it hung
        the terminal up."""
        command = ["sh", "-c", 'cp "$0" . && exec "$@"', SAMPLE_PATH] + program("fractrace")
        env = {"BOARD_FAST": "", "BOARD_PLOT": "", "BOARD_REPORT": "", "BOARD_TRACE": ""}
        env.update(records)
        term = Terminal(command=command, env=env, patience=PATIENCE, console_pipe=True)
        # Read before the folder goes with the terminal's end.
        kept = {}
        original_cleanup = term.work.cleanup

        def keep_then_clean():
            for name in os.listdir(term.work.name):
                with open(os.path.join(term.work.name, name), "rb") as f:
                    kept[name] = f.read()
            original_cleanup()
        term.work.cleanup = keep_then_clean
        term.expect_shown("(int 5): ")
        term.type(ANSWERS)
        time.sleep(3)
        status, _, _, _ = term.finish(hung_up=interrupt(term))
        return status, kept

    def assert_completed_as_interrupted(self, interrupt):
        default_status, left = self.run_interrupted({}, interrupt)
        self.assertEqual(sorted(left), ["stepcfg2.txt"])
        status, files = self.run_interrupted({"BOARD_TRACE": "trace.txt",
                                              "BOARD_PLOT": "plot.svg",
                                              "BOARD_REPORT": "report.json"}, interrupt)
        self.assertEqual(status, default_status)
        self.assertEqual(sorted(files), ["plot.svg", "report.json", "stepcfg2.txt", "trace.txt"])
        self.assertIs(json.loads(files["report.json"])["interrupted"], True)
        self.assertTrue(files["trace.txt"].startswith(b"open 0\n"))
        self.assertTrue(files["trace.txt"].endswith(b"\n"))
        self.assertTrue(files["plot.svg"].rstrip().endswith(b"</svg>"))

    def test_records_are_completed_as_interrupted_with_the_default_status(self):
        self.assert_completed_as_interrupted(lambda term: term.type("\x03"))

    @unittest.skip("wine 8.0 has no way to deliver it: GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) "
                   "fails there with ERROR_INVALID_HANDLE, and no key typed on a terminal is "
                   "Ctrl-Break to its console")
    def test_ctrl_break_does_the_same(self):
        """As Ctrl-C, once a key or a call can deliver the event under wine."""

    @unittest.skip("wine 8.0 turns the hang-up of the terminal it makes the console into the "
                   "end of the console's input, not into the closing of its window")
    def test_closing_the_console_window_does_the_same(self):
        def hang_up(term):
            os.close(term.master)
            return True
        self.assert_completed_as_interrupted(hang_up)


if __name__ == "__main__":
    unittest.main()
