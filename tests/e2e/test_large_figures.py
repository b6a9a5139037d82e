"""End-to-end facts about the figures of the largest runs the plotter accepts:
the report's totals and the plot caption's are exact where a 64-bit sum would
have wrapped, checked against figures worked out here from the run's inputs."""

import json
import unittest

from harness import CALIBRATION, SAMPLE, SIMULATED, SIMULATED_ONLY, Scratch, board_env

LARGEST_DELAY = 2**31 - 1


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class LargestRuns(Scratch):
    def test_waits_past_64_bits_are_reported_exactly(self):
        # Order 0 with moves of 2 x 760000 mm at 200 steps per mm, each emitted
        # as its steps less two, and every pulse waiting the largest delay
        # twice: over 2^32 pulses, so the waits pass 2^64 ms.
        move = 2 * 760000 * 200 - 2
        self.write(CALIBRATION, SAMPLE)
        # Billions of line-drawer passes: seconds, a minute under the
        # sanitizers on a busy machine, so a patience to match.
        done = self.run_program("fractrace", f"0 760000 {LARGEST_DELAY} Y\n".encode(),
                                board_env({"report": "run.json", "plot": "run.svg"}),
                                timeout=500)
        self.assertEqual((done.status, done.errors), (0, ""))
        with open(self.path("run.json")) as f:
            report = json.load(f)
        pulses = sum(report["pulses"].values())
        self.assertEqual(pulses % move, 0)
        self.assertGreater(pulses, 2**32)
        wait_ms = 2 * LARGEST_DELAY * pulses
        self.assertGreater(wait_ms, 2**64)
        self.assertEqual(report["wait_ms"], wait_ms)
        caption = self.read("run.svg").decode()
        self.assertIn(f" {wait_ms} ms", caption)

if __name__ == "__main__":
    unittest.main()
