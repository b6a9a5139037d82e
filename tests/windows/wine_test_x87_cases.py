"""Plotter inputs that tell SSE2 doubles from the x87 unit's wider registers
(x87_cases.txt): on each, a build must make the board calls the table gives
for SSE2, and a Windows build run under wine must match the native build call
for call (the harness runs the native program beside it)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import CALIBRATION, run, without_waits  # noqa: E402
from texts import CLOSING  # noqa: E402

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "x87_cases.txt")


def load_cases():
    """(calibration, answers, call number, SSE2 call, pulses on 1, pulses on 4) per line."""
    cases = []
    with open(TABLE) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            calibration, answers, facts = (part.strip() for part in line.split("|"))
            # "call 315: set 5, x87 clear 5; pulses on 1/4: 384/32, x87 384/32"
            call_part, pulse_part = facts.split(";")
            number, call = call_part[len("call "):].split(",")[0].split(": ")
            pulses = pulse_part.split(": ")[1].split(",")[0].split("/")
            cases.append((calibration, answers, int(number), call, int(pulses[0]), int(pulses[1])))
    return cases


class SameBoardCallsAsSse2(unittest.TestCase):
    def test_cases_the_x87_unit_gets_wrong(self):
        cases = load_cases()
        self.assertGreater(len(cases), 0)
        if os.environ.get("E2E_RUNNER"):
            self.assertTrue(os.environ.get("E2E_NATIVE_BIN_DIR"),
                            "a build under wine is proven against the native build; name it "
                            "in E2E_NATIVE_BIN_DIR")
        for calibration, answers, number, call, pulses_x, pulses_y in cases:
            with self.subTest(calibration=calibration, answers=answers):
                result = run("fractrace", (answers + " Y\n").encode(),
                             {CALIBRATION: (calibration + "\n").encode()})
                self.assertEqual(result.status, 0)
                self.assertTrue(result.console.endswith(CLOSING))
                calls = without_waits(result.trace)
                self.assertEqual(calls[number - 1], call)
                self.assertEqual((calls.count("set 1"), calls.count("set 4")), (pulses_x, pulses_y))


if __name__ == "__main__":
    unittest.main()
