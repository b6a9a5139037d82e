"""End-to-end facts about the simulated board's records (BOARD_TRACE,
BOARD_PLOT, BOARD_REPORT) in a hostile environment: they never destroy a file,
a failed write is said and turns the exit status into 1 without cutting the
motion short, and an interrupted run keeps a trace, a plot and a report that
agree with each other."""

import json
import os
import signal
import stat
import subprocess
import threading
import time
import unittest

from harness import (CALIBRATION, split_plan, POWER_DOWN, RECORDS, SAMPLE, SHORT_MOVES, SIMULATED,
                     SIMULATED_ONLY, Scratch, board_env, shell_like, unfinished_record_size)
from motion import Motion, svg_path
from texts import refused

ANSWERS = b"-1 0.75 0 Y\n"


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class Records(Scratch):
    """fractrace run to its end in the scratch folder, with the records asked for."""

    def fractrace(self, stdin=ANSWERS, records=None):
        return self.run_program("fractrace", stdin, board_env(records))


class RecordsNeverDestroyAFile(Records):
    def test_a_record_aimed_at_the_calibration_is_refused_and_the_run_goes_on(self):
        os.symlink("stepcfg2.txt", self.path("link.txt"))
        plain = self.fractrace()
        for what in RECORDS:
            for target in ("stepcfg2.txt", "link.txt", self.path("stepcfg2.txt"), "./link.txt"):
                with self.subTest(record=what, target=target):
                    result = self.fractrace(records={what: target})
                    self.assertEqual((result.status, result.console), (plain.status, plain.console))
                    self.assertEqual(result.errors.splitlines(),
                                     [refused(what, target, "this program reads it")])
                    self.assertEqual(self.read("stepcfg2.txt"), SAMPLE)
                    self.assertTrue(os.path.islink(self.path("link.txt")))
                    self.assertEqual(self.files(), ["link.txt", "stepcfg2.txt"])

    def test_records_aimed_at_each_other_leave_the_first_one_alone(self):
        os.symlink("out.txt", self.path("link.txt"))
        plain = self.fractrace()
        cases = [({"trace": "out.txt", "plot": "out.txt"}, "plot", "trace", "open 0\n"),
                 ({"plot": "out.txt", "report": "./out.txt"}, "report", "plot", "<?xml"),
                 ({"trace": self.path("out.txt"), "report": "link.txt"}, "report", "trace", "open 0\n")]
        for records, what, kept, start in cases:
            with self.subTest(records=records):
                result = self.fractrace(records=records)
                self.assertEqual((result.status, result.console), (plain.status, plain.console))
                self.assertEqual(result.errors.splitlines(),
                                 [refused(what, records[what], f"the board {kept} goes there")])
                self.assertTrue(self.read("out.txt").startswith(start.encode()))
                self.assertEqual(self.files(), ["link.txt", "out.txt", "stepcfg2.txt"])

    def test_the_last_good_plot_and_report_stay_until_new_ones_are_complete(self):
        self.write("run.svg", b"last good plot")
        self.write("run.json", b"last good report")
        os.chmod(self.path("run.json"), 0o640)
        records = {"plot": "run.svg", "report": "run.json"}
        # Started and waiting for its answers, then killed: nothing to finish with.
        child = self.start_program("fractrace", board_env(records), stderr=None)
        try:
            self.assertTrue(child.stdout.read(len("\nDragon Curve\n")))
            self.assertEqual(self.read("run.svg"), b"last good plot")
            self.assertEqual(self.read("run.json"), b"last good report")
        finally:
            child.kill()
            child.communicate(timeout=60)
        self.assertEqual(child.returncode, -signal.SIGKILL)
        self.assertEqual(self.read("run.svg"), b"last good plot")
        self.assertEqual(self.read("run.json"), b"last good report")
        # A run to its end replaces them, keeping the file's permissions.
        result = self.fractrace(records=records)
        self.assertEqual((result.status, result.errors), (0, ""))
        self.assertEqual(json.loads(self.read("run.json"))["run_lines_on"], {"3": False, "6": False})
        self.assertEqual(svg_path(self.read("run.svg"))[0][0], (0, 0))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("run.json")).st_mode), 0o640)

    def test_a_linked_record_is_replaced_where_the_link_points(self):
        os.mkdir(self.path("previews"))
        self.write("previews/run.json", b"old")
        os.symlink("previews/run.json", self.path("run.json"))
        result = self.fractrace(records={"report": "run.json"})
        self.assertEqual((result.status, result.errors), (0, ""))
        self.assertTrue(os.path.islink(self.path("run.json")))
        self.assertEqual(json.loads(self.read("previews/run.json"))["position"], {"x": 1192, "y": -298})

    def test_a_fifo_is_written_directly(self):
        os.mkfifo(self.path("report.fifo"))
        received = []
        # The reader is there first: a FIFO without one is refused rather than waited for.
        fifo = os.open(self.path("report.fifo"), os.O_RDONLY | os.O_NONBLOCK)
        reader = threading.Thread(target=lambda: received.append(self.drain(fifo)))
        reader.start()
        result = self.fractrace(records={"report": "report.fifo"})
        reader.join(60)
        self.assertEqual((result.status, result.errors), (0, ""))
        self.assertEqual(json.loads(received[0])["position"], {"x": 1192, "y": -298})
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("report.fifo")).st_mode))

    def test_a_fifo_without_a_reader_is_said_at_the_start_and_the_run_goes_on(self):
        os.mkfifo(self.path("trace.fifo"))
        plain = self.fractrace()
        result = self.fractrace(records={"trace": "trace.fifo"})
        self.assertEqual((result.status, result.console), (plain.status, plain.console))
        self.assertEqual(result.errors.splitlines(),
                         [refused("trace", "trace.fifo", "No such device or address")])

    @staticmethod
    def drain(fd):
        """Everything a FIFO delivers until its writer closes it."""
        data = b""
        opened = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                chunk = os.read(fd, 65536)
            except BlockingIOError:
                opened = True  # a writer is there, nothing to read yet
                time.sleep(0.01)
                continue
            if chunk:
                data += chunk
                opened = True
            elif opened and data:
                break
            else:
                time.sleep(0.01)
        os.close(fd)
        return data


class EveryRecordWriteChecked(Records):
    def test_a_full_device_is_said_once_and_the_status_is_1_but_the_motion_completes(self):
        plain = self.fractrace()
        for what in RECORDS:
            with self.subTest(record=what):
                others = {"trace": "trace.txt", "report": "run.json"}
                others.pop(what, None)
                result = self.fractrace(records=dict(others, **{what: "/dev/full"}))
                self.assertEqual(result.status, 1)
                self.assertEqual(result.console, plain.console)
                self.assertEqual(result.errors.splitlines(),
                                 [f"Board {what}: writing /dev/full failed (No space left on "
                                  f"device); the {what} is incomplete."])
                # The other records saw the whole run, power-down included.
                if "report" in others:
                    report = json.loads(self.read("run.json"))
                    self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
                    self.assertEqual(report["position"], {"x": 1192, "y": -298})
                if "trace" in others:
                    self.assertEqual(self.read("trace.txt").decode().splitlines()[-10:], POWER_DOWN)


class InterruptedRunsKeepTheirRecords(Records):
    RECORDS = {"trace": "trace.txt", "plot": "run.svg", "report": "run.json"}

    def start(self, answers, fast=True, ignored=(), console=subprocess.DEVNULL):
        child = self.start_program("fractrace", board_env(self.RECORDS, fast), stdout=console,
                                   prepare=shell_like(ignored=ignored))
        child.stdin.write(answers)
        child.stdin.close()
        return child

    def wait_for_trace(self, child, size):
        """Until the new trace, not yet in place, holds size bytes: mid-run."""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            self.assertIsNone(child.poll(), "the run ended before it could be interrupted")
            if unfinished_record_size(child.pid, self.dir) >= size:
                return
            time.sleep(0.002)
        self.fail("the trace did not grow")

    def assert_records_agree(self, interrupted):
        trace_text = self.read("trace.txt").decode("ascii")
        self.assertTrue(trace_text.endswith("\n"), "the trace ends in a whole line")
        trace = trace_text.splitlines()
        report = json.loads(self.read("run.json"))
        motion = Motion().play(trace)
        self.assertEqual(report, dict(motion.report(), interrupted=interrupted))
        points, start = svg_path(self.read("run.svg"))
        self.assertEqual(points, motion.points())
        self.assertEqual(start, (0, 0))
        marked = b"Interrupted by a signal: the motion up to that moment" in self.read("run.svg")
        self.assertEqual(marked, interrupted)
        self.assertEqual([f for f in self.files() if f.startswith(".")], [])
        return trace, report

    def test_an_ending_signal_mid_run_leaves_records_that_agree(self):
        self.write(CALIBRATION, SHORT_MOVES)
        for how in ("SIGINT", "SIGTERM", "SIGHUP", "closed console"):
            with self.subTest(how):
                self.remove(*self.RECORDS.values())
                reader_goes = how == "closed console"
                child = self.start(b"16 0.25 0 Y\n",
                                   console=subprocess.PIPE if reader_goes else subprocess.DEVNULL)
                self.wait_for_trace(child, 1 << 20)
                if reader_goes:
                    child.stdout.close()  # the next console text meets a broken pipe
                    sig = signal.SIGPIPE
                else:
                    sig = getattr(signal, how)
                    child.send_signal(sig)
                child.wait(120)
                errors, _ = split_plan(child.stderr.read().decode())
                child.stderr.close()
                self.assertEqual(child.returncode, -sig, errors)
                self.assertEqual(errors, "")
                trace, report = self.assert_records_agree(interrupted=True)
                # Stopped mid-run: powered up, moving, and never powered down.
                self.assertEqual(report["run_lines_on"], {"3": True, "6": True})
                self.assertGreater(sum(report["pulses"].values()), 0)
                self.assertNotIn("clear 3", trace[11:])

    def test_an_interrupt_during_a_wait_leaves_records_that_agree(self):
        # 1 ms after each edge: the signal finds the board asleep, not booking.
        child = self.start(b"-1 0.75 1 Y\n", fast=False)
        self.wait_for_trace(child, 0)
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        child.wait(60)
        child.stderr.close()
        self.assertEqual(child.returncode, -signal.SIGINT)
        _, report = self.assert_records_agree(interrupted=True)
        self.assertGreater(report["wait_ms"], 0)

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        self.write(CALIBRATION, SHORT_MOVES)
        child = self.start(b"14 0.25 0 Y\n", ignored=(signal.SIGHUP,))
        self.wait_for_trace(child, 1 << 20)
        child.send_signal(signal.SIGHUP)
        child.wait(120)
        child.stderr.close()
        self.assertEqual(child.returncode, 0)
        trace, report = self.assert_records_agree(interrupted=False)
        self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
        self.assertEqual(trace[-10:], POWER_DOWN)


if __name__ == "__main__":
    unittest.main()
