"""Ctrl-C in the console of a preview program under wine: the records are
completed, marked as interrupted, no new file is left beside them, and the
process ends with the status the system's default handling gives (that of the
same run keeping no records, whose Ctrl-C nothing of ours handles).

Wine turns a Ctrl-C typed on the terminal it makes the program's console into
the console's control event; with standard input on a pipe there is no
console, and no event to deliver."""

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
class CtrlC(unittest.TestCase):
    def run_with_ctrl_c(self, records):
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
        term.type("\x03")
        status, _, _, _ = term.finish()
        return status, kept

    def test_records_are_completed_as_interrupted_with_the_default_status(self):
        default_status, left = self.run_with_ctrl_c({})
        self.assertEqual(sorted(left), ["stepcfg2.txt"])
        status, files = self.run_with_ctrl_c({"BOARD_TRACE": "trace.txt",
                                              "BOARD_PLOT": "plot.svg",
                                              "BOARD_REPORT": "report.json"})
        self.assertEqual(status, default_status)
        self.assertEqual(sorted(files), ["plot.svg", "report.json", "stepcfg2.txt", "trace.txt"])
        self.assertIs(json.loads(files["report.json"])["interrupted"], True)
        self.assertTrue(files["trace.txt"].startswith(b"open 0\n"))
        self.assertTrue(files["trace.txt"].endswith(b"\n"))
        self.assertTrue(files["plot.svg"].rstrip().endswith(b"</svg>"))


if __name__ == "__main__":
    unittest.main()
