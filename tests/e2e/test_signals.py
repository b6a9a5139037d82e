"""End-to-end facts about fractrace and the signals that end it: every signal
whose default action ends a process finishes the records first and then ends
the run by that signal; a record whose reader has stopped reading never holds a
signal off; and a file-size limit is a failed write, said once, not a death."""

import fcntl
import json
import os
import select
import signal
import subprocess
import tempfile
import time
import unittest

from harness import (NATIVE, NATIVE_ONLY, POWER_DOWN, POWER_UP, Scratch, board_env, queued,
                     read_to_end, shell_like, split_plan, wait_until)
from texts import CLOSING, N_PROMPT, stalled

PATIENCE = 20  # seconds before a run that never ends is given up on
INTERRUPTED_CAPTION = b"Interrupted by a signal: the motion up to that moment"
PIPE_ROOM = 8192  # the room the tests leave in a pipe: two pages


def ended(child, within=PATIENCE):
    """The child's status once it has ended; fails if it has not within `within` s."""
    try:
        return child.wait(within)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        raise AssertionError(f"fractrace did not end within {within} s") from None


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class Signals(Scratch):
    """fractrace in a scratch folder, with its records there."""

    RECORDS = {"trace": "trace.txt", "plot": "run.svg", "report": "run.json"}

    def start(self, records, stdout=subprocess.PIPE, prepare=None):
        return self.start_program("fractrace", board_env(records), stdout=stdout, prepare=prepare)

    def read_until(self, child, text):
        """Reads the child's console until it ends with text: it is waiting there."""
        seen = b""
        deadline = time.monotonic() + PATIENCE
        while not seen.endswith(text.encode()):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([child.stdout], [], [], left)[0]:
                raise AssertionError(f"never saw {text!r}; saw {seen!r}")
            chunk = os.read(child.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError(f"the console ended at {seen!r}")
            seen += chunk
        return seen.decode("latin-1")

    def report(self):
        return json.loads(self.read("run.json"))


class EveryEndingSignal(Signals):
    """The signals added to SIGINT, SIGQUIT, SIGHUP, SIGTERM and SIGPIPE: each
    is sent while fractrace waits for its first answer."""

    SIGNALS = ["SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGPOLL",
               "SIGPWR", "SIGSTKFLT", "SIGRTMIN", "SIGRTMAX"]

    def test_each_ends_the_run_by_itself_with_the_records_marked(self):
        for name in self.SIGNALS:
            sig = getattr(signal, name, None)
            if sig is None:
                continue
            with self.subTest(name):
                self.remove(*self.RECORDS.values())
                child = self.start(self.RECORDS)
                self.read_until(child, N_PROMPT)
                child.send_signal(sig)
                status = ended(child)
                errors = child.stderr.read()
                child.stdin.close()
                child.stdout.close()
                child.stderr.close()
                self.assertEqual(status, -sig, errors)
                self.assertEqual(errors, b"")
                self.assertEqual(self.read("trace.txt").decode().splitlines(), POWER_UP)
                report = self.report()
                self.assertEqual(
                    (report["interrupted"], report["board_calls"], report["run_lines_on"]),
                    (True, 11, {"3": True, "6": True}))
                self.assertIn(INTERRUPTED_CAPTION, self.read("run.svg"))
                self.assertEqual(self.files(),
                                 ["run.json", "run.svg", "stepcfg2.txt", "trace.txt"])

    def test_one_ignored_at_the_start_stays_ignored(self):
        for name in ("SIGUSR1", "SIGALRM", "SIGRTMIN"):
            sig = getattr(signal, name)
            with self.subTest(name):
                child = self.start(self.RECORDS, prepare=shell_like(ignored=(sig,)))
                self.read_until(child, N_PROMPT)
                child.send_signal(sig)
                console, errors = child.communicate(b"-3 0.75 0 Y\n", timeout=PATIENCE)
                self.assertEqual(child.returncode, 0, errors)
                self.assertTrue(console.decode().endswith("\n\n       4\n" + CLOSING))
                self.assertEqual(self.read("trace.txt").decode().splitlines()[-10:], POWER_DOWN)
                self.assertEqual(self.report()["interrupted"], False)


class StalledReaders(Signals):
    """A trace written directly to a pipe whose reader has stopped reading: the
    program waits for it, but an ending signal still ends it at once, and the
    trace is said to be incomplete."""

    CASES = [
        # (where the trace goes, the signal, whether standard error is full too)
        ("FIFO", signal.SIGTERM, False),
        ("FIFO", signal.SIGINT, False),
        ("standard output", signal.SIGTERM, False),
        # Then not even the message can be written: it is given up too.
        ("FIFO", signal.SIGTERM, True),
    ]

    def test_a_signal_ends_the_run_though_the_trace_cannot_be_written(self):
        for where, sig, errors_full in self.CASES:
            with self.subTest(where=where, signal=sig.name, errors_full=errors_full):
                self.remove("run.json", "trace.fifo")
                status, written, errors = self.stall(where, sig, errors_full)
                target = self.path("trace.fifo") if where == "FIFO" else "/dev/stdout"
                self.assertEqual(status, -sig)
                self.assertEqual(errors, "" if errors_full else stalled(target))
                report = self.report()
                self.assertEqual((report["interrupted"], report["run_lines_on"]),
                                 (True, {"3": True, "6": True}))
                if where == "FIFO":
                    # All that was written is the trace as it was made, up to where it stopped.
                    self.assertEqual(len(written), PIPE_ROOM)
                    self.assertEqual(written.decode().splitlines()[:11], POWER_UP)

    def stall(self, where, sig, errors_full):
        """Runs with a trace nobody reads and sends sig once the program is stuck
        writing it; returns (status, what reached the trace's pipe, standard
        error beyond what filled it)."""
        if where == "FIFO":
            os.mkfifo(self.path("trace.fifo"))
            # Opened first: a FIFO without a reader is refused at the start.
            reader = os.open(self.path("trace.fifo"), os.O_RDONLY | os.O_NONBLOCK)
            target, console = self.path("trace.fifo"), subprocess.DEVNULL
        else:
            reader, console = os.pipe()
            target = "/dev/stdout"
        errors_read, errors = os.pipe()
        filled = 0
        try:
            fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, PIPE_ROOM)
            child = self.start_program("fractrace", board_env({"trace": target, "report": "run.json"}),
                                       stdout=console, stderr=errors)
            if console != subprocess.DEVNULL:
                os.close(console)
            child.stdin.write(b"2 0.75 0 Y\n")
            child.stdin.close()
            # A page in the pipe is more than the console text before the run:
            # the trace's first 64 KiB are being written and cannot all go in,
            # so the program is stuck writing until someone reads. Standard error
            # is filled only now, after the plan, which comes before the run.
            wait_until(lambda: queued(reader) >= 4096, "the trace in the pipe")
            if errors_full:
                filled = fill(errors)
            os.close(errors)
            child.send_signal(sig)
            status = ended(child)
            said, _ = split_plan(read_to_end(errors_read).decode())
            return status, read_to_end(reader), said[filled:]
        finally:
            os.close(reader)
            os.close(errors_read)


def fill(fd):
    """Fills the pipe whose write end is fd; returns how many bytes it took."""
    os.set_blocking(fd, False)
    filled = 0
    try:
        while True:
            filled += os.write(fd, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(fd, True)
    return filled


class FileSizeLimits(Signals):
    """Past a file-size limit a write fails with "File too large": said once,
    the motion goes on to its end, the old file stays, and the status is 1."""

    ORDER_0 = b"0 0.75 0 Y\n"

    def run_limited(self, answers, records, file_size):
        """Runs to its end with the console going to a file; returns (status,
        console, standard error)."""
        with tempfile.TemporaryFile() as console:
            result = self.run_program("fractrace", answers, board_env(records), stdout=console,
                                      prepare=shell_like(file_size=file_size), timeout=PATIENCE)
            console.seek(0)
            return result.status, console.read(), result.errors

    def reference(self, answers):
        """The console text and the report of the same run with no limit."""
        status, console, errors = self.run_limited(answers, {"report": "run.json"}, None)
        self.assertEqual((status, errors), (0, ""))
        report = self.report()
        os.remove(self.path("run.json"))
        return console, report

    def test_a_record_past_the_limit(self):
        console, report = self.reference(self.ORDER_0)
        self.write("trace.txt", b"last good trace\n")
        # The order-0 trace is about 130 KB; the console and the report fit.
        status, limited_console, errors = self.run_limited(
            self.ORDER_0, {"trace": "trace.txt", "report": "run.json"}, 64 * 1024)
        self.assertEqual(status, 1)
        self.assertEqual(errors, "Board trace: writing trace.txt failed (File too large); "
                                 "trace.txt is left as it was.\n")
        self.assertEqual(limited_console, console)
        self.assertEqual(self.report(), report)
        self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
        self.assertEqual(self.read("trace.txt"), b"last good trace\n")
        self.assertEqual(self.files(), ["run.json", "stepcfg2.txt", "trace.txt"])

    def test_the_console_text_past_the_limit(self):
        answers = b"10 0.75 0 Y\n"
        console, report = self.reference(answers)
        limit = 1024
        self.assertGreater(len(console), limit)
        status, limited_console, errors = self.run_limited(answers, {"report": "run.json"}, limit)
        self.assertEqual(status, 1)
        self.assertEqual(errors, "Console text: writing standard output failed (File too large); "
                                 "some of it was lost.\n")
        self.assertEqual(limited_console, console[:limit])
        # The whole motion, power-down included.
        self.assertEqual(self.report(), report)


if __name__ == "__main__":
    unittest.main()
