"""Slept waits against counted ones: a run whose waits the simulated board
sleeps to their deadlines makes the same board calls, in the same order, and
leaves the same records as the run that only counts them (BOARD_FAST); and a
signal that ends the process still ends it in the middle of a wait."""

import os
import signal
import unittest

from harness import SIMULATED, SIMULATED_ONLY, Scratch, board_env, split_plan, wait_until

RECORD_NAMES = {"trace": "trace.txt", "plot": "plot.svg", "report": "report.json"}
# Where Linux says what a process waits in.
WCHAN = "/proc/self/wchan"


def wait_until_asleep(child):
    """Returns once the child sleeps through a wait."""
    def asleep():
        with open(f"/proc/{child.pid}/wchan") as f:
            return "nanosleep" in f.read()
    wait_until(asleep, "fractrace asleep in a wait")


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
@unittest.skipUnless(os.path.exists(WCHAN), "needs Linux's /proc/PID/wchan to see a run asleep")
class SleptRunsMatchCountedOnes(Scratch):
    def start_with_answers(self, answers, env):
        """fractrace started here, reading its answers from a file."""
        self.write("answers.txt", answers)
        with open(self.path("answers.txt"), "rb") as stdin:
            child = self.start_program("fractrace", env, stdin=stdin)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        return child

    def records(self, answers, fast, stop_midway=False):
        """The console text, status and records of a run of fractrace here."""
        self.remove(*RECORD_NAMES.values())
        env = board_env(RECORD_NAMES, fast=fast)
        if not stop_midway:
            result = self.run_program("fractrace", answers, env)
            outcome = (result.status, result.console, result.errors)
        else:
            # Stopped and resumed while its pulses are being slept: the stall
            # must change no call and no record, only when the rest comes.
            child = self.start_with_answers(answers, env)
            wait_until_asleep(child)
            os.kill(child.pid, signal.SIGSTOP)
            os.kill(child.pid, signal.SIGCONT)
            console, errors = child.communicate(timeout=120)
            said = split_plan(errors.decode("latin-1"))[0]
            outcome = (child.returncode, console.decode("latin-1"), said)
        return outcome, {what: self.read(name) for what, name in RECORD_NAMES.items()}

    def test_the_same_calls_and_records_whether_waits_are_slept_or_counted(self):
        cases = [
            ("298 pulses at 1 ms", b"-3 0.75 1 Y\n", False),
            ("waits of 0 only yield", b"-1 0.75 0 Y\n", False),
            ("pulses at 2 ms, stopped and resumed", b"-3 0.75 2 Y\n", True),
        ]
        for what, answers, stop in cases:
            with self.subTest(what):
                counted = self.records(answers, fast=True)
                slept = self.records(answers, fast=False, stop_midway=stop)
                self.assertEqual(slept[0], counted[0])
                for record in RECORD_NAMES:
                    self.assertEqual(slept[1][record], counted[1][record], record)

    def test_an_ending_signal_ends_a_long_wait_at_once(self):
        # A minute after each edge: only the signal can end the run in time.
        env = board_env({"report": "report.json"}, fast=False)
        child = self.start_with_answers(b"-3 0.75 60000 Y\n", env)
        wait_until_asleep(child)
        child.send_signal(signal.SIGTERM)
        child.communicate(timeout=30)
        self.assertEqual(child.returncode, -signal.SIGTERM)
        self.assertIn(b'"interrupted": true', self.read("report.json"))


if __name__ == "__main__":
    unittest.main()
