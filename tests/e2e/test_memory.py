"""End-to-end facts about the memory of whole fractrace runs on the simulated
board: the peak stays flat whatever the order, with a plot and without, on a
path that turns at every other move. The peak is the one the kernel keeps for
the run, taken by the build's peak_rss helper (E2E_PEAK_RSS)."""

import json
import os
import subprocess
import tempfile
import unittest

from harness import program

# 4 steps/mm and c = 0.75: every move is 6 steps, emitted as 4 pulses, so the pen
# follows the dragon's every turn: 2^(n+3) straight segments at order n.
TURNING = b"4 1.0 1\n4 1.0 1\n"
LOW_ORDER = 10
HIGH_ORDER = 18


class PeakMemory(unittest.TestCase):
    def setUp(self):
        if os.environ.get("E2E_EXE_SUFFIX"):
            self.skipTest("Windows builds bind the board library; this is the simulated "
                          "board's memory")
        self.helper = os.environ.get("E2E_PEAK_RSS")
        if not self.helper:
            self.skipTest("E2E_PEAK_RSS does not name the peak_rss helper that the tests' "
                          "build makes")

    def run_order(self, order, plot):
        """Runs order n to its end; returns the peak RSS in KiB, the report and
        the plot's size in bytes (0 without a plot)."""
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "stepcfg2.txt"), "wb") as f:
                f.write(TURNING)
            peak_file = os.path.join(work, "peak.txt")
            plot_file = os.path.join(work, "run.svg")
            env = dict(os.environ, BOARD_FAST="1", BOARD_TRACE="", BOARD_REPORT="run.json",
                       BOARD_PLOT="run.svg" if plot else "")
            done = subprocess.run([self.helper, peak_file] + program("fractrace"), cwd=work,
                                  input=f"{order} 0.75 0 Y\n".encode(), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, env=env, timeout=600)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(work, "run.json")) as f:
                report = json.load(f)
            with open(peak_file) as f:
                peak = int(f.read())
            return peak, report, os.path.getsize(plot_file) if plot else 0

    def test_the_peak_does_not_grow_with_the_order(self):
        for plot in (False, True):
            with self.subTest(plot=plot):
                low, low_report, _ = self.run_order(LOW_ORDER, plot)
                high, high_report, plot_size = self.run_order(HIGH_ORDER, plot)
                # The path really turns: two million corners at the high order.
                self.assertEqual(low_report["segments"], 2 ** (LOW_ORDER + 3))
                self.assertEqual(high_report["segments"], 2 ** (HIGH_ORDER + 3))
                if plot:
                    # every corner is in the picture, at 8 bytes or more each
                    self.assertGreater(plot_size, 8 * high_report["segments"])
                self.assertLessEqual(
                    high, low * 1.10 + 1024,
                    f"peak {low} KiB at order {LOW_ORDER}, {high} KiB at {HIGH_ORDER}")


if __name__ == "__main__":
    unittest.main()
