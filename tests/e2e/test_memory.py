"""End-to-end facts about the memory of whole fractrace runs on the simulated
board: the peak stays flat whatever the order, with a plot and without, on a
path that turns at every other move. The peak is the one the kernel keeps for
the run, taken by the build's peak_rss helper (E2E_PEAK_RSS)."""

import json
import os
import subprocess
import unittest

from harness import CALIBRATION, SIMULATED, SIMULATED_ONLY, Scratch, board_env, program

# 4 steps/mm and c = 0.75: every move is 6 steps, emitted as 4 pulses, so the pen
# follows the dragon's every turn: 2^(n+3) straight segments at order n.
TURNING = b"4 1.0 1\n4 1.0 1\n"
LOW_ORDER = 10
HIGH_ORDER = 18


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class PeakMemory(Scratch):
    def setUp(self):
        super().setUp()
        self.helper = os.environ.get("E2E_PEAK_RSS")
        if not self.helper:
            self.skipTest("E2E_PEAK_RSS does not name the peak_rss helper that the tests' "
                          "build makes")
        self.write(CALIBRATION, TURNING)

    def run_order(self, order, plot):
        """Runs order n to its end; returns the peak RSS in KiB, the report and
        the plot's size in bytes (0 without a plot)."""
        peak_file = self.path("peak.txt")
        records = {"report": "run.json", "plot": "run.svg" if plot else ""}
        done = self.run_program("fractrace", f"{order} 0.75 0 Y\n".encode(), board_env(records),
                                command=[self.helper, peak_file] + program("fractrace"),
                                stdout=subprocess.DEVNULL, timeout=600)
        self.assertEqual(done.status, 0, done.errors)
        report = json.loads(self.read("run.json"))
        peak = int(self.read("peak.txt"))
        return peak, report, os.path.getsize(self.path("run.svg")) if plot else 0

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
