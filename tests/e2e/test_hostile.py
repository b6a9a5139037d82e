"""End-to-end facts about fractrace in a hostile environment: closed standard
streams, endless and huge words, a console nobody can write to, and a
calibration file that is no file. Whatever surrounds it, the machine never runs
on text nobody typed, no file of the program's becomes its console, memory
stays flat, and a lost or unreadable byte is said and fails the run."""

import json
import os
import signal
import stat
import subprocess
import unittest

from harness import (CALIBRATION, NATIVE, NATIVE_ONLY, POWER_DOWN, POWER_UP, SAMPLE, Scratch,
                     assert_same_lines, board_env, program, run, shell_like)
from texts import (CLOSING, CONSOLE_CLOSED, C_PROMPT, DECLINED, NOT_FOUND, N_PROMPT, PROMPTS,
                   console_failed, dialogue, refusal, refused)

PATIENCE = 60  # seconds before a run that never ends is given up on
AT_ONCE = 10  # the same for a run that must not wait on anything

MiB = 1024 * 1024
HUGE = 300 * 1000 * 1000  # bytes in a huge word
# The address space a run gets: a normal one needs under 8 MiB of it.
ADDRESS_SPACE = 80 * MiB
# How far a run's peak memory may rise above a normal run's.
FLAT = 16 * MiB

ORDER_MINUS_THREE = b"-3 0.75 0 Y\n"
RAN_ORDER_MINUS_THREE = dialogue(-3, 0.75, 0) + "\n\n       4\n" + CLOSING
# The trace in the folder of the run, the waits counted.
TRACED = board_env({"trace": "trace.txt"})


def sanitized():
    """Whether the programs carry AddressSanitizer, which reserves terabytes of
    address space: then only their resident memory is looked at."""
    with open(program("fractrace")[-1], "rb") as f:
        return b"__asan_init" in f.read()


def huge(prefix, byte, suffix=b"\n"):
    """prefix, then a word of HUGE copies of byte, then suffix, as chunks."""
    yield prefix
    block = byte * MiB
    for _ in range(HUGE // MiB):
        yield block
    yield byte * (HUGE % MiB)
    yield suffix


class Hostile(Scratch):
    """fractrace run in the scratch folder, its trace there, whatever surrounds it."""

    def run_fractrace(self, stdin=b"", close=(), ignore_sigpipe=False, limit=False, env=None,
                      patience=PATIENCE, **how):
        """Runs fractrace to its end with the trace in trace.txt. close names
        standard descriptors the run starts without; limit caps its address
        space (not under AddressSanitizer); env changes the environment further."""
        self.remove("trace.txt")  # left by an earlier run in the same folder
        prepare = shell_like(ignored=(signal.SIGPIPE,) if ignore_sigpipe else (),
                             address_space=ADDRESS_SPACE if limit and not sanitized() else None,
                             closed=close)
        return self.run_program("fractrace", stdin, dict(TRACED, **(env or {})), prepare=prepare,
                                timeout=patience, **how)

    def write_calibration(self, content):
        self.write(CALIBRATION, content)

    def reference(self, stdin, env=None):
        """The run as it goes with nothing hostile around it."""
        return run("fractrace", stdin, {CALIBRATION: SAMPLE}, dict(TRACED, **(env or {})))


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class ClosedStandardStreams(Hostile):
    # Longer than any stdio buffer, and what follows the sixth number would
    # answer every prompt: it must never be read as typed input.
    LONG_CALIBRATION = SAMPLE + b" " * (80 * 1024) + b"\n5 0.75 0 Yes\n"

    def test_closed_input_is_the_end_of_input_whatever_the_calibration(self):
        cases = [
            # (calibration, whether the board keeps a trace, opened before the file)
            ("sample", SAMPLE, True),
            ("longer than the stdio buffer", self.LONG_CALIBRATION, True),
            ("longer than the stdio buffer, no trace", self.LONG_CALIBRATION, False),
        ]
        for what, content, traced in cases:
            with self.subTest(what):
                self.write_calibration(content)
                env = None if traced else {"BOARD_TRACE": ""}
                result = self.run_fractrace(close=(0,), env=env)
                self.assertEqual(result.console, N_PROMPT + refusal("n missing at end of input."))
                self.assertEqual(result.status, 1)
                self.assertEqual(result.trace, POWER_UP if traced else [])
                with open(self.path(CALIBRATION), "rb") as f:
                    self.assertEqual(f.read(), content)

    def test_closed_outputs_take_in_none_of_the_programs_files(self):
        report = self.path("report.json")
        # A plot that cannot be made: the run writes to standard error once the
        # trace is open, where a descriptor taken in place of standard error
        # would put the message into the trace.
        plot = os.path.join("no such folder", "run.svg")
        env = {"BOARD_REPORT": report, "BOARD_PLOT": plot}
        said = refused("plot", plot, "No such file or directory") + "\n"
        expected = self.reference(ORDER_MINUS_THREE)
        cases = [
            # (descriptors closed, status, standard error)
            ((), 0, said),
            ((1,), 1, said + CONSOLE_CLOSED),
            ((2,), 0, ""),
            ((1, 2), 1, ""),
        ]
        for closed, status, errors in cases:
            with self.subTest(closed=closed):
                result = self.run_fractrace(ORDER_MINUS_THREE, close=closed, env=env)
                self.assertEqual(result.status, status)
                self.assertEqual(result.errors, errors)
                if 1 not in closed:
                    self.assertEqual(result.console, RAN_ORDER_MINUS_THREE)
                # The trace and the report hold what they always hold, and nothing else.
                assert_same_lines(self, result.trace, expected.trace, "trace")
                with open(report) as f:
                    self.assertFalse(json.load(f)["run_lines_on"]["3"])
                with open(self.path(CALIBRATION), "rb") as f:
                    self.assertEqual(f.read(), SAMPLE)


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class HugeWords(Hostile):
    """Under an address space a few times what a normal run needs, words far
    longer than that are refused or decided on their start; peak memory stays flat."""

    def normal_peak(self):
        return self.reference(ORDER_MINUS_THREE).peak

    def test_huge_words_are_read_in_flat_memory(self):
        cases = [
            # (what, typed chunks, calibration or None, console, status)
            ("answer starting with Y", huge(b"-3 0.75 0 ", b"Y"), None,
             RAN_ORDER_MINUS_THREE, 0),
            ("order n", huge(b"", b"5", b" 0.75 0 Y\n"), None,
             N_PROMPT + refusal("n not a whole number."), 1),
            ("c", huge(b"-3 ", b"1", b" 0 Y\n"), None,
             C_PROMPT + refusal("c not a number."), 1),
            ("stepsx in the calibration", iter([ORDER_MINUS_THREE]), "sparse",
             refusal("stepsx not a whole number."), 1),
        ]
        peak_allowed = self.normal_peak() + FLAT
        for what, chunks, calibration, console, status in cases:
            with self.subTest(what):
                if calibration == "sparse":
                    # One word of HUGE zero bytes, without taking the disk space.
                    self.write_calibration(b"")
                    os.truncate(self.path(CALIBRATION), HUGE)
                result = self.run_fractrace(chunks, limit=True)
                self.write_calibration(SAMPLE)
                self.assertEqual(result.console, console)
                self.assertEqual(result.status, status)
                self.assertLessEqual(result.peak, peak_allowed)
                if status == 0:
                    self.assertEqual(result.trace[-len(POWER_DOWN):], POWER_DOWN)
                else:
                    self.assertEqual(result.trace, POWER_UP)



@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class EndlessWords(Hostile):
    """A word whose end never comes holds nothing up: a number word is refused
    once it passes 100 characters, and the confirmation is decided by its first
    character, with the rest never read."""

    CASES = [
        # (what, typed before the input stays open without end, console, status)
        ("order n", b"1" * 101, N_PROMPT + refusal("n not a whole number."), 1),
        ("c", b"-3 " + b"7" * 101, C_PROMPT + refusal("c not a number."), 1),
        ("delay", b"-3 0.75 " + b"0" * 101, PROMPTS + refusal("delay not a whole number."), 1),
        ("confirmation Y", b"-3 0.75 0 Y", RAN_ORDER_MINUS_THREE, 0),
        ("confirmation n", b"-3 0.75 0 n", dialogue(-3, 0.75, 0) + DECLINED, 0),
    ]

    def test_input_that_never_ends_the_word(self):
        for what, typed, console, status in self.CASES:
            with self.subTest(what):
                result = self.run_fractrace(typed, hold_input=True, patience=AT_ONCE)
                self.assertEqual(result.console, console)
                self.assertEqual(result.status, status)
                if status == 0 and console.endswith(CLOSING):
                    self.assertEqual(result.trace[-len(POWER_DOWN):], POWER_DOWN)
                else:
                    self.assertEqual(result.trace, POWER_UP)

    def test_standard_input_from_dev_zero_is_refused_at_once(self):
        # One word of zero bytes without end.
        with open("/dev/zero", "rb") as zero:
            result = self.run_fractrace(zero, patience=AT_ONCE)
        self.assertEqual(result.console, N_PROMPT + refusal("n not a whole number."))
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP)


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class ConsoleWrites(Hostile):
    """A console nobody can write to is said once on standard error and fails
    the run; the machine's motion is never cut short for it."""

    def test_lost_console_text_fails_the_run_after_the_whole_motion(self):
        expected = self.reference(ORDER_MINUS_THREE)
        for what, ignore_sigpipe, errors in [
                ("a full disk", False, console_failed("No space left on device")),
                ("a reader that has gone, broken pipes ignored", True,
                 console_failed("Broken pipe")),
                # A terminal gone while the run goes on (nohup) fails each
                # line as it is written, long before the end.
                ("a terminal that has hung up", False,
                 console_failed("Input/output error"))]:
            with self.subTest(what):
                if what == "a full disk":
                    stdout = os.open("/dev/full", os.O_WRONLY)
                elif what == "a terminal that has hung up":
                    master, stdout = os.openpty()
                    os.close(master)
                else:
                    reader, stdout = os.pipe()
                    os.close(reader)
                try:
                    result = self.run_fractrace(ORDER_MINUS_THREE, stdout=stdout,
                                    ignore_sigpipe=ignore_sigpipe)
                finally:
                    os.close(stdout)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.errors, errors)
                assert_same_lines(self, result.trace, expected.trace, "trace")
                self.assertEqual(result.trace[-len(POWER_DOWN):], POWER_DOWN)

    def test_a_reader_that_has_gone_ends_the_run_by_its_signal(self):
        reader, stdout = os.pipe()
        os.close(reader)
        try:
            result = self.run_fractrace(ORDER_MINUS_THREE, stdout=stdout)
        finally:
            os.close(stdout)
        self.assertEqual(result.status, -signal.SIGPIPE)
        # The first prompt is the first write, after power-up: the whole of it
        # is in the trace, and nothing has moved.
        self.assertEqual(result.trace, POWER_UP)


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class CalibrationThatIsNoFile(Hostile):
    """Only a regular file (or a link to one) is read as the calibration; any
    other kind is refused at once, without waiting on it."""

    def make(self, kind):
        """Puts a `kind` of thing where the calibration file is looked for."""
        if os.path.isdir(self.path(CALIBRATION)) and not os.path.islink(self.path(CALIBRATION)):
            os.rmdir(self.path(CALIBRATION))
        elif os.path.lexists(self.path(CALIBRATION)):
            os.remove(self.path(CALIBRATION))
        if kind == "directory":
            os.mkdir(self.path(CALIBRATION))
        elif kind == "FIFO":
            os.mkfifo(self.path(CALIBRATION))
        elif kind == "link to a directory":
            os.symlink(self.dir, self.path(CALIBRATION))
        else:
            os.symlink(kind, self.path(CALIBRATION))

    def test_what_is_no_regular_file_is_refused_at_once(self):
        cases = [
            ("directory", "stepcfg2.txt is a directory, not a file."),
            ("link to a directory", "stepcfg2.txt is a directory, not a file."),
            ("FIFO", "stepcfg2.txt is a FIFO, not a file."),
            ("/dev/zero", "stepcfg2.txt is a device, not a file."),
            ("/dev/null", "stepcfg2.txt is a device, not a file."),
            # A regular file that fails every read: its error, not a missing number.
            ("/proc/self/mem", "stepcfg2.txt could not be read (Input/output error)."),
        ]
        for kind, sentence in cases:
            if kind.startswith("/") and not os.path.exists(kind):
                continue
            with self.subTest(kind):
                self.make(kind)
                result = self.run_fractrace(ORDER_MINUS_THREE, patience=AT_ONCE)
                self.assertEqual(result.console, refusal(sentence))
                self.assertEqual(result.status, 1)
                self.assertEqual(result.trace, POWER_UP)

    def test_a_link_to_a_regular_file_is_read(self):
        target = self.path("machine.cfg")
        os.rename(self.path(CALIBRATION), target)
        os.symlink(target, self.path(CALIBRATION))
        result = self.run_fractrace(ORDER_MINUS_THREE)
        self.assertEqual(result.console, RAN_ORDER_MINUS_THREE)
        self.assertEqual(result.status, 0)

    def test_a_file_that_cannot_be_opened_is_not_found_and_the_reason_said_first(self):
        # A link to itself exists but cannot be opened (too many levels of links).
        self.make(self.path(CALIBRATION))
        result = self.run_fractrace(ORDER_MINUS_THREE, patience=AT_ONCE)
        reason = (f"stepcfg2.txt in {os.path.realpath(self.dir)} cannot be read: "
                  "Too many levels of symbolic links\n")
        self.assertEqual(result.console, NOT_FOUND)
        self.assertEqual(result.errors, reason)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP)
        # Both to one pipe, as a terminal shows them: the reason, then the dialogue's message.
        merged = self.run_fractrace(ORDER_MINUS_THREE, patience=AT_ONCE, stderr=subprocess.STDOUT)
        self.assertEqual(merged.console, reason + NOT_FOUND)

    def test_unreadable_standard_input_is_said_as_such(self):
        folder = os.open(self.dir, os.O_RDONLY)
        try:
            self.assertTrue(stat.S_ISDIR(os.fstat(folder).st_mode))
            result = self.run_fractrace(folder)
        finally:
            os.close(folder)
        self.assertEqual(result.console,
                         N_PROMPT + refusal("Standard input could not be read (Is a directory)."))
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP)


if __name__ == "__main__":
    unittest.main()
