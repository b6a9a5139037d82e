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
import tempfile
import threading
import time
import unittest

from harness import program, unfinished_record_size
from test_preview import svg_path

SAMPLE = b"200 1.0 1\n200 1.0 1\n"
# 20 steps/mm and c = 0.25: every move is 10 steps, 8 pulses; a big order then
# runs long while its trace stays quick to read back.
SHORT_MOVES = b"20 1.0 1\n20 1.0 1\n"
VARIABLES = {"trace": "BOARD_TRACE", "plot": "BOARD_PLOT", "report": "BOARD_REPORT"}


def with_signals(ignored=()):
    """A child's ending signals as a plain shell would leave them: default, but
    for those the test means the program to start with ignored."""
    def prepare():
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
            signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
    return prepare


def replay(trace):
    """The report and the path corners that the board calls of a trace give, as
    a driver would follow them: the same figures the board's own report keeps."""
    on = set()
    pos, low, high = [0, 0], [0, 0], [0, 0]
    pulses = {"x_positive": 0, "x_negative": 0, "y_positive": 0, "y_negative": 0}
    direction_writes = [0, 0]
    calls = wait_ms = 0
    corners, heading = [], None
    for line in trace:
        verb, value = line.split(" ")
        value = int(value)
        if verb == "wait":
            wait_ms += max(value, 0)
            continue
        calls += 1
        if verb == "open" or not 1 <= value <= 8:
            continue
        if value in (2, 5):
            direction_writes[value // 5] += 1
        if verb == "clear":
            on.discard(value)
            continue
        was_on = value in on
        on.add(value)
        if value in (1, 4) and not was_on:
            axis = value // 4
            positive = (2 if axis == 0 else 5) in on
            if (axis, positive) != heading:
                corners.append(tuple(pos))
                heading = (axis, positive)
            pos[axis] += 1 if positive else -1
            low[axis] = min(low[axis], pos[axis])
            high[axis] = max(high[axis], pos[axis])
            pulses[f"{'xy'[axis]}_{'positive' if positive else 'negative'}"] += 1
    report = {
        "board_calls": calls,
        "pulses": pulses,
        "direction_writes": {"x": direction_writes[0], "y": direction_writes[1]},
        "position": {"x": pos[0], "y": pos[1]},
        "extent": {"x_min": low[0], "x_max": high[0], "y_min": low[1], "y_max": high[1]},
        "wait_ms": wait_ms,
        "run_lines_on": {"3": 3 in on, "6": 6 in on},
        "segments": len(corners),
    }
    points = corners if corners and corners[-1] == tuple(pos) else corners + [tuple(pos)]
    return report, points


class Scratch(unittest.TestCase):
    """A scratch folder holding the calibration, and the program run in it."""

    def setUp(self):
        if os.environ.get("E2E_EXE_SUFFIX"):
            self.skipTest("Windows builds bind the board library; the records are the simulated board's")
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = scratch.name
        self.write("stepcfg2.txt", SAMPLE)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, content):
        with open(self.path(name), "wb") as f:
            f.write(content)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def env(self, records=None, fast=True):
        env = dict(os.environ, BOARD_TRACE="", BOARD_PLOT="", BOARD_REPORT="")
        env.pop("BOARD_FAST", None)
        if fast:
            env["BOARD_FAST"] = "1"
        for what, target in (records or {}).items():
            env[VARIABLES[what]] = target
        return env

    def fractrace(self, stdin=b"-1 0.75 0 Y\n", records=None):
        """Runs to its end; returns (status, console, standard error lines)."""
        done = subprocess.run(program("fractrace"), cwd=self.dir, input=stdin, capture_output=True,
                              env=self.env(records), timeout=120, preexec_fn=with_signals())
        return (done.returncode, done.stdout.decode("latin-1"),
                done.stderr.decode("latin-1").splitlines())

    def files(self):
        return sorted(os.listdir(self.dir))


class RecordsNeverDestroyAFile(Scratch):
    def test_a_record_aimed_at_the_calibration_is_refused_and_the_run_goes_on(self):
        os.symlink("stepcfg2.txt", self.path("link.txt"))
        plain = self.fractrace()
        for what in VARIABLES:
            for target in ("stepcfg2.txt", "link.txt", self.path("stepcfg2.txt"), "./link.txt"):
                with self.subTest(record=what, target=target):
                    status, console, errors = self.fractrace(records={what: target})
                    self.assertEqual((status, console), plain[:2])
                    self.assertEqual(errors, [f"Board {what}: cannot write {target} (this program "
                                              f"reads it); running without a {what}."])
                    self.assertEqual(self.read("stepcfg2.txt"), SAMPLE)
                    self.assertTrue(os.path.islink(self.path("link.txt")))
                    self.assertEqual(self.files(), ["link.txt", "stepcfg2.txt"])

    def test_records_aimed_at_each_other_leave_the_first_one_alone(self):
        os.symlink("out.txt", self.path("link.txt"))
        plain = self.fractrace()
        cases = [({"trace": "out.txt", "plot": "out.txt"}, "plot", "trace", "open 0\n"),
                 ({"plot": "out.txt", "report": "./out.txt"}, "report", "plot", "<?xml"),
                 ({"trace": self.path("out.txt"), "report": "link.txt"}, "report", "trace", "open 0\n")]
        for records, refused, kept, start in cases:
            with self.subTest(records=records):
                status, console, errors = self.fractrace(records=records)
                self.assertEqual((status, console), plain[:2])
                self.assertEqual(errors, [f"Board {refused}: cannot write {records[refused]} (the board "
                                          f"{kept} goes there); running without a {refused}."])
                self.assertTrue(self.read("out.txt").startswith(start.encode()))
                self.assertEqual(self.files(), ["link.txt", "out.txt", "stepcfg2.txt"])

    def test_the_last_good_plot_and_report_stay_until_new_ones_are_complete(self):
        self.write("run.svg", b"last good plot")
        self.write("run.json", b"last good report")
        os.chmod(self.path("run.json"), 0o640)
        records = {"plot": "run.svg", "report": "run.json"}
        # Started and waiting for its answers, then killed: nothing to finish with.
        child = subprocess.Popen(program("fractrace"), cwd=self.dir, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=self.env(records))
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
        status, _, errors = self.fractrace(records=records)
        self.assertEqual((status, errors), (0, []))
        self.assertEqual(json.loads(self.read("run.json"))["run_lines_on"], {"3": False, "6": False})
        self.assertEqual(svg_path(self.read("run.svg"))[0][0], (0, 0))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("run.json")).st_mode), 0o640)

    def test_a_linked_record_is_replaced_where_the_link_points(self):
        os.mkdir(self.path("previews"))
        self.write("previews/run.json", b"old")
        os.symlink("previews/run.json", self.path("run.json"))
        status, _, errors = self.fractrace(records={"report": "run.json"})
        self.assertEqual((status, errors), (0, []))
        self.assertTrue(os.path.islink(self.path("run.json")))
        self.assertEqual(json.loads(self.read("previews/run.json"))["position"], {"x": 1192, "y": -298})

    def test_a_fifo_is_written_directly(self):
        os.mkfifo(self.path("report.fifo"))
        received = []
        # The reader is there first: a FIFO without one is refused rather than waited for.
        fifo = os.open(self.path("report.fifo"), os.O_RDONLY | os.O_NONBLOCK)
        reader = threading.Thread(target=lambda: received.append(self.drain(fifo)))
        reader.start()
        status, _, errors = self.fractrace(records={"report": "report.fifo"})
        reader.join(60)
        self.assertEqual((status, errors), (0, []))
        self.assertEqual(json.loads(received[0])["position"], {"x": 1192, "y": -298})
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("report.fifo")).st_mode))

    def test_a_fifo_without_a_reader_is_said_at_the_start_and_the_run_goes_on(self):
        os.mkfifo(self.path("trace.fifo"))
        plain = self.fractrace()
        status, console, errors = self.fractrace(records={"trace": "trace.fifo"})
        self.assertEqual((status, console), plain[:2])
        self.assertEqual(errors, ["Board trace: cannot write trace.fifo (No such device or address); "
                                  "running without a trace."])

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


class EveryRecordWriteChecked(Scratch):
    def test_a_full_device_is_said_once_and_the_status_is_1_but_the_motion_completes(self):
        plain = self.fractrace()
        for what in VARIABLES:
            with self.subTest(record=what):
                others = {"trace": "trace.txt", "report": "run.json"}
                others.pop(what, None)
                status, console, errors = self.fractrace(records=dict(others, **{what: "/dev/full"}))
                self.assertEqual(status, 1)
                self.assertEqual(console, plain[1])
                self.assertEqual(errors, [f"Board {what}: writing /dev/full failed (No space left on "
                                          f"device); the {what} is incomplete."])
                # The other records saw the whole run, power-down included.
                if "report" in others:
                    report = json.loads(self.read("run.json"))
                    self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
                    self.assertEqual(report["position"], {"x": 1192, "y": -298})
                if "trace" in others:
                    trace = self.read("trace.txt").decode().splitlines()
                    self.assertEqual(trace[-10:], ["clear 3", "clear 6"] + [f"clear {n}" for n in range(1, 9)])


class InterruptedRunsKeepTheirRecords(Scratch):
    RECORDS = {"trace": "trace.txt", "plot": "run.svg", "report": "run.json"}

    def start(self, answers, fast=True, ignored=(), console=subprocess.DEVNULL):
        child = subprocess.Popen(program("fractrace"), cwd=self.dir, stdin=subprocess.PIPE,
                                 stdout=console, stderr=subprocess.PIPE,
                                 env=self.env(self.RECORDS, fast), preexec_fn=with_signals(ignored))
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
        expected, corners = replay(trace)
        self.assertEqual(report, dict(expected, interrupted=interrupted))
        points, start = svg_path(self.read("run.svg"))
        self.assertEqual(points, corners)
        self.assertEqual(start, (0, 0))
        marked = b"Interrupted by a signal: the motion up to that moment" in self.read("run.svg")
        self.assertEqual(marked, interrupted)
        self.assertEqual([f for f in self.files() if f.startswith(".")], [])
        return trace, report

    def test_an_ending_signal_mid_run_leaves_records_that_agree(self):
        self.write("stepcfg2.txt", SHORT_MOVES)
        for how in ("SIGINT", "SIGTERM", "SIGHUP", "closed console"):
            with self.subTest(how):
                for name in self.RECORDS.values():
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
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
                errors = child.stderr.read()
                child.stderr.close()
                self.assertEqual(child.returncode, -sig, errors)
                self.assertEqual(errors, b"")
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
        self.write("stepcfg2.txt", SHORT_MOVES)
        child = self.start(b"14 0.25 0 Y\n", ignored=(signal.SIGHUP,))
        self.wait_for_trace(child, 1 << 20)
        child.send_signal(signal.SIGHUP)
        child.wait(120)
        child.stderr.close()
        self.assertEqual(child.returncode, 0)
        trace, report = self.assert_records_agree(interrupted=False)
        self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
        self.assertEqual(trace[-10:], ["clear 3", "clear 6"] + [f"clear {n}" for n in range(1, 9)])


if __name__ == "__main__":
    unittest.main()
