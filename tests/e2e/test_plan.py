"""fractrace's plan: after the summary and before the go-ahead, standard error
says how big the drawing will be, where it lies from the pen's start and how
long the run takes. Every figure must be what the run then does, as its report
shows it, while the console text stays exactly the dialogue."""

import json
import re
import unittest

from harness import SIMULATED, SIMULATED_ONLY, Scratch, board_env
from texts import CLOSING, dialogue

# Whole and fractional steps per mm (100 per 3 mm is no binary fraction), both
# polarities, and a negative scale, whose path runs against its pulses.
CALIBRATIONS = {
    "whole": ((200, 1.0, 1), (200, 1.0, 1)),
    "fractional": ((333, 2.0, 1), (100, 3.0, 0)),
    "negative": ((-200, 1.0, 0), (7, 0.4, 1)),
}
# (calibration, order, c, delay): delays above 0 are counted, not slept.
CASES = [
    ("whole", 5, 0.75, 1),
    ("whole", 0, 400.0, 0),
    ("whole", 12, 0.25, 3),
    ("fractional", 0, 0.75, 2),
    ("fractional", 5, 120.0, 0),
    ("fractional", 12, 0.6, 0),
    ("negative", 5, 0.75, 5),
    ("negative", 0, 300.0, 1),
    ("negative", 12, 1.5, 0),
    # Nothing drawn: one iteration without a move, and an order that wraps.
    ("whole", -4, 0.75, 1),
    ("fractional", 27, 0.75, 0),
]
# The time at the machine counts the board calls at the pace of this run's
# power-up, which no test can know: the tests compare the rest.
ABOUT = re.compile(r"about \d+:\d\d:\d\d at")
RUN = re.compile(r"Run: (\d+) moves?, (\d+) pulses?, (\d+)\.(\d) s of waits, "
                 r"about (\d+):([0-5]\d):([0-5]\d) at the machine\.")


def iterations(n):
    """M: the low 32 bits of 2^(n+5) as a signed value, or none below order -4."""
    if n + 5 <= 0:
        return None
    m = (1 << (n + 5)) & 0xFFFFFFFF if n + 5 < 32 else 0
    return m - (1 << 32) if m >= 1 << 31 else m


def console(n, c, delay, x, y):
    """The whole console text of a confirmed run, as before there was a plan."""
    m = iterations(n)
    if m is None or m < 2:
        counts = "%8d\n" % 1
    else:
        counts = "".join("%8d\n" % i for i in range(128, m, 128)) + "%8d\n" % m
    return dialogue(n, c, delay, x, y) + "\n\n" + counts + CLOSING


def signed_mm(mm):
    shown = "%+.1f" % mm
    return "0.0" if shown in ("+0.0", "-0.0") else shown


def drawing(report, x, y):
    """The drawing line the report's extent makes: the pulses' positions turned
    into the path's own direction through the polarity, then into millimetres."""
    extent = report["extent"]
    spans = []
    for name, (steps, mm, polarity) in (("x", x), ("y", y)):
        low, high = extent[name + "_min"], extent[name + "_max"]
        if polarity == 0:
            low, high = -high, -low
        k = steps / mm
        spans.append(sorted((low / k, high / k)))
    if all(low == high for low, high in spans):
        return "Drawing: none; the pen stays where it starts."
    (x0, x1), (y0, y1) = spans
    return (f"Drawing: {x1 - x0:.1f} x {y1 - y0:.1f} mm, X from {signed_mm(x0)} to "
            f"{signed_mm(x1)} mm and Y from {signed_mm(y0)} to {signed_mm(y1)} mm of the "
            "pen's start.")


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class ThePlanIsWhatTheRunDoes(Scratch):
    def test_plan_against_the_report_of_the_same_run(self):
        for name, n, c, delay in CASES:
            x, y = CALIBRATIONS[name]
            with self.subTest(calibration=name, n=n, c=c, delay=delay):
                self.write("stepcfg2.txt", ("%d %r %d\n%d %r %d\n" % (x + y)).encode())
                self.remove("run.json")
                done = self.run_program("fractrace", f"{n} {c} {delay} Y\n".encode(),
                                        board_env({"report": "run.json"}))
                self.assertEqual((done.status, done.errors), (0, ""))
                self.assertEqual(done.console, console(n, c, delay, x, y))
                report = json.loads(self.read("run.json"))
                self.assertEqual(len(done.plan), 2, done.plan)
                self.assertEqual(done.plan[0], drawing(report, x, y))
                figures = RUN.fullmatch(done.plan[1])
                self.assertIsNotNone(figures, done.plan[1])
                moves, pulses, seconds, tenth = (int(figures.group(i)) for i in range(1, 5))
                m = iterations(n)
                self.assertEqual(moves, m // 2 - 1 if m and m >= 2 else 0)
                self.assertEqual(pulses, sum(report["pulses"].values()))
                self.assertEqual(seconds * 10 + tenth, (report["wait_ms"] + 50) // 100)
                hours, minutes, rest = (int(figures.group(i)) for i in range(5, 8))
                # The machine takes at least its waits; the board calls add what
                # this run's power-up took, which no test can know.
                self.assertGreaterEqual((hours * 60 + minutes) * 60 + rest,
                                        (report["wait_ms"] + 500) // 1000 - 1)


class ThePlanComesBeforeTheQuestion(Scratch):
    def test_a_declined_run_shows_the_plan_and_moves_nothing(self):
        done = self.run_program("fractrace", b"5 0.75 1 n\n", board_env({"report": "run.json"}))
        self.assertEqual([ABOUT.sub("about at", line) for line in done.plan], [
            "Drawing: 44.7 x 68.5 mm, X from -29.8 to +14.9 mm and Y from -14.9 to +53.6 mm "
            "of the pen's start.",
            "Run: 511 moves, 152278 pulses, 304.6 s of waits, about at the machine."])
        if SIMULATED:
            self.assertEqual(sum(json.loads(self.read("run.json"))["pulses"].values()), 0)

    def test_one_stream_for_both_holds_the_plan_between_summary_and_prompt(self):
        import subprocess
        done = self.run_program("fractrace", b"-3 0.75 0 n\n", stderr=subprocess.STDOUT)
        summary_end = "stepsy mmy diry:        200     1.000   1\n"
        self.assertIn(summary_end + "Drawing: 0.0 x 1.5 mm, X from 0.0 to 0.0 mm and Y from 0.0 "
                      "to +1.5 mm of the pen's start.\nRun: 1 move, 298 pulses, 0.0 s of waits, "
                      "about at the machine.\n\nStart milling", ABOUT.sub("about at", done.console))


if __name__ == "__main__":
    unittest.main()
