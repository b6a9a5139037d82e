"""The records' rules for the preview programs on Windows, run under wine: a
record replaces its target only with a complete new file that keeps the old
one's attributes, and leaves no other behind; the calibration and another
record's file are refused at the start by any name (another spelling, a hard
link); so are the program's own input, a named pipe or a file, and a read-only
file; a folder is refused; a device is written directly; a failed write is said
once and the run ends with status 1."""

import os
import shlex
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import (CALIBRATION, PATIENCE, SAMPLE, Scratch, board_env, program,  # noqa: E402
                     shell_like)
from texts import CLOSING  # noqa: E402

# An order-4 run: 2x2 moves of 300 steps, a trace of a few thousand lines.
ANSWERS = b"4 0.75 0 Y\n"
PREVIEW = os.environ.get("E2E_SIMULATED_BOARD") == "1" and bool(os.environ.get("E2E_RUNNER"))
RUNNER = shlex.split(os.environ.get("E2E_RUNNER", ""))
# Built beside the programs' build folder (tests/windows/pipe_input/).
PIPE_INPUT = os.path.join(os.path.dirname(os.environ.get("E2E_BIN_DIR", "")), "pipe_input",
                          "pipe_input.exe")


def board_said(errors):
    """What the board said on standard error: the lines of its records, beside
    whatever else the program tells the operator there."""
    return "".join(line for line in errors.splitlines(keepends=True) if line.startswith("Board "))


def windows_path(path):
    """The name wine gives a path of the Linux system (its drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


def attributes(folder, name):
    """The attributes attrib shows for a file of folder, as letters."""
    done = subprocess.run(RUNNER + ["cmd", "/c", "attrib", name], cwd=folder,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=PATIENCE)
    # "A   H        Z:\\...": the letters, then the full path from its drive.
    return set(done.stdout.split(":", 1)[0][:-1].replace(" ", ""))


def set_attributes(folder, name, flags):
    for flag in flags:  # one at a time: wine's attrib takes the first of several
        subprocess.run(RUNNER + ["cmd", "/c", "attrib", flag, name], cwd=folder,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=PATIENCE)


def refused(record, target, why):
    return (f"Board {record}: cannot write {target} ({why}); running without a {record}.\n")


@unittest.skipUnless(PREVIEW, "needs the Windows preview programs under wine "
                     "(tests/windows/check_windows_builds.py runs them)")
class Replacing(Scratch):
    def test_an_old_record_is_replaced_whole_and_nothing_else_is_left(self):
        # (records set, the files that exist before the run)
        cases = [({"trace": "trace.txt", "report": "report.json"}, {}),
                 ({"trace": "trace.txt", "plot": "plot.svg"},
                  {"trace.txt": b"an old trace\n", "plot.svg": b"old"})]
        for records, before in cases:
            with self.subTest(records=records, before=sorted(before)):
                self.remove("trace.txt", "plot.svg", "report.json")
                for name, content in before.items():
                    self.write(name, content)
                run = self.run_program("fractrace", ANSWERS, board_env(records))
                self.assertEqual((run.status, board_said(run.errors)), (0, ""))
                self.assertTrue(run.console.endswith(CLOSING))
                self.assertEqual(run.files, sorted([CALIBRATION] + list(records.values())))
                trace = self.read("trace.txt")
                self.assertTrue(trace.startswith(b"open 0\nclear 1\n"), trace[:40])
                self.assertNotIn(b"\r", trace)
                self.assertTrue(trace.endswith(b"clear 8\n"))


    def test_the_new_file_keeps_the_attributes_of_the_old(self):
        # Wine keeps hidden and system (not-content-indexed is lost on its disks).
        for flags in (["+h"], ["+s"], ["+h", "+s"]):
            with self.subTest(flags=flags):
                self.write("trace.txt", b"an old trace\n")
                set_attributes(self.dir, "trace.txt", flags)
                before = attributes(self.dir, "trace.txt")
                self.assertLessEqual({flag[1].upper() for flag in flags}, before)
                run = self.run_program("fractrace", ANSWERS, board_env({"trace": "trace.txt"}))
                self.assertEqual((run.status, board_said(run.errors)), (0, ""))
                self.assertTrue(self.read("trace.txt").startswith(b"open 0\n"))
                self.assertEqual(attributes(self.dir, "trace.txt"), before)
                self.assertEqual(run.files, [CALIBRATION, "trace.txt"])
                set_attributes(self.dir, "trace.txt", ["-h", "-s"])


@unittest.skipUnless(PREVIEW, "needs the Windows preview programs under wine "
                     "(tests/windows/check_windows_builds.py runs them)")
class Refusals(Scratch):
    def test_refused_at_the_start_and_the_run_goes_on(self):
        os.mkdir(self.path("sub"))
        os.link(self.path(CALIBRATION), self.path("linked.txt"))
        self.write("shared.txt", b"kept\n")
        os.link(self.path("shared.txt"), self.path("shared-link.txt"))
        # (records, the message on standard error)
        cases = [
            ({"trace": CALIBRATION}, refused("trace", CALIBRATION, "this program reads it")),
            ({"trace": "STEPCFG2.TXT"}, refused("trace", "STEPCFG2.TXT", "this program reads it")),
            ({"plot": ".\\sub\\..\\stepcfg2.txt"},
             refused("plot", ".\\sub\\..\\stepcfg2.txt", "this program reads it")),
            ({"report": "linked.txt"}, refused("report", "linked.txt", "this program reads it")),
            ({"trace": "out.txt", "report": "OUT.txt"},
             refused("report", "OUT.txt", "the board trace goes there")),
            ({"trace": "shared.txt", "plot": "shared-link.txt"},
             refused("plot", "shared-link.txt", "the board trace goes there")),
            ({"report": "sub"}, refused("report", "sub", "Is a directory")),
            ({"report": "sub\\"}, refused("report", "sub\\", "Is a directory")),
            ({"trace": "missing\\trace.txt"},
             refused("trace", "missing\\trace.txt", "No such file or directory")),
        ]
        for records, message in cases:
            with self.subTest(records=records):
                before = {name: self.read(name) for name in self.files()
                          if os.path.isfile(self.path(name))}
                run = self.run_program("fractrace", ANSWERS, board_env(records))
                self.assertEqual(board_said(run.errors), message)
                self.assertEqual(run.status, 0)
                self.assertTrue(run.console.endswith(CLOSING))
                self.assertEqual(self.read(CALIBRATION), SAMPLE)
                # Nothing refused was touched; a record not refused was written.
                for name, content in before.items():
                    if name not in records.values() or name in message:
                        self.assertEqual(self.read(name), content, name)
                self.remove("out.txt")
                self.assertFalse([name for name in self.files() if name.endswith(".tmp")])

    def test_a_read_only_file_is_refused_and_stays_as_it_was(self):
        # Windows opens it for writing to no one; wine to a privileged user.
        self.write("trace.txt", b"kept\n")
        set_attributes(self.dir, "trace.txt", ["+r"])
        self.addCleanup(set_attributes, self.dir, "trace.txt", ["-r"])
        run = self.run_program("fractrace", ANSWERS, board_env({"trace": "trace.txt"}))
        self.assertEqual(board_said(run.errors),
                         refused("trace", "trace.txt", "Permission denied"))
        self.assertEqual(run.status, 0)
        self.assertEqual(self.read("trace.txt"), b"kept\n")
        self.assertIn("R", attributes(self.dir, "trace.txt"))
        self.assertEqual(run.files, [CALIBRATION, "trace.txt"])

    def test_a_device_is_written_directly(self):
        run = self.run_program("fractrace", ANSWERS, board_env({"trace": "NUL", "report": "nul"}))
        self.assertEqual(board_said(run.errors), refused("report", "nul", "the board trace goes there"))
        self.assertEqual((run.status, run.files), (0, [CALIBRATION]))


@unittest.skipUnless(PREVIEW, "needs the Windows preview programs under wine "
                     "(tests/windows/check_windows_builds.py runs them)")
class OwnInput(Scratch):
    def test_a_named_pipe_that_is_the_input_is_refused_at_the_start(self):
        # Standard input the server end of a named pipe: a trace aimed at the
        # pipe would come back as answers, or wait for ever for a writer that is
        # the program itself. Known by its name, it is refused before it is
        # opened, and the answers served through it run the whole plot. Another
        # spelling of the name is only known once opened, which connects to it,
        # so a pipe nothing served then ends as input that ended.
        *runner, exe = program("fractrace")
        name = "fractrace-answers-%d" % os.getpid()
        # (how the trace names the pipe, whether answers are served through it)
        cases = [(r"\\.\pipe\%s" % name, True), (r"\\.\PIPE\%s" % name.upper(), True),
                 (r"\\?\pipe\%s" % name, False)]
        for target, served in cases:
            with self.subTest(target=target):
                command = runner + [PIPE_INPUT] + ([] if served else ["--unserved"]) + \
                    [r"\\.\pipe\%s" % name, '"%s"' % windows_path(exe)]
                answers = ANSWERS if served else b""
                plain = self.run_program("fractrace", answers, board_env())
                run = self.run_program("fractrace", answers, board_env({"trace": target}),
                                       command=command)
                self.assertEqual((run.status, run.console), (plain.status, plain.console))
                self.assertEqual(board_said(run.errors),
                                 refused("trace", target, "it is this program's standard input"))
                self.assertEqual(run.files, [CALIBRATION])

    def test_a_file_that_is_the_input_is_refused_at_the_start(self):
        # cmd opens the file it gives for input sharing it with no writer.
        self.write("answers.txt", ANSWERS)
        with open(self.path("answers.bat"), "w", newline="\r\n") as f:
            f.write('@"%s" < answers.txt\n' % windows_path(program("fractrace")[-1]))
        command = program("fractrace")[:-1] + ["cmd", "/c", "answers.bat"]
        for record in ("trace", "report"):
            with self.subTest(record=record):
                run = self.run_program("fractrace", b"", board_env({record: "answers.txt"}),
                                       command=command)
                self.assertEqual(board_said(run.errors),
                                 refused(record, "answers.txt", "this program has it open"))
                self.assertEqual(run.status, 0)
                self.assertTrue(run.console.endswith(CLOSING))
                self.assertEqual(self.read("answers.txt"), ANSWERS)
                self.assertEqual(run.files, ["answers.bat", "answers.txt", CALIBRATION])


@unittest.skipUnless(PREVIEW, "needs the Windows preview programs under wine "
                     "(tests/windows/check_windows_builds.py runs them)")
class FailedWrites(Scratch):
    @unittest.skipIf("with_i386_emulation" in os.environ.get("E2E_RUNNER", ""),
                     "the 32-bit runs start through with_i386_emulation.sh, which does not "
                     "leave SIGXFSZ ignored: the size limit ends the run by that signal")
    def test_a_write_past_the_size_limit_is_said_once_and_the_old_file_stays(self):
        self.write("trace.txt", b"the last good trace\n")
        # Past 64 KiB the system refuses the write (SIGXFSZ ignored, as a shell may leave it).
        run = self.run_program("fractrace", ANSWERS, board_env({"trace": "trace.txt"}),
                               prepare=shell_like(ignored=(signal.SIGXFSZ,), file_size=1 << 16))
        self.assertEqual(run.status, 1)
        self.assertTrue(run.console.endswith(CLOSING))
        said = board_said(run.errors)
        self.assertEqual(said.count("\n"), 1, run.errors)
        self.assertTrue(said.startswith("Board trace: writing trace.txt failed ("), said)
        self.assertTrue(said.endswith("; trace.txt is left as it was.\n"), said)
        self.assertEqual(self.read("trace.txt"), b"the last good trace\n")
        self.assertEqual(run.files, [CALIBRATION, "trace.txt"])


if __name__ == "__main__":
    unittest.main()
