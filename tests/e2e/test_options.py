"""End-to-end facts about the command-line options of both programs: --help,
-h and --version answer on standard output and end with status 0 before the
board is touched, and every other argument is ignored as before."""

import os
import re
import subprocess
import tempfile
import unittest

from harness import POWER_UP, program
from test_fractrace import SAMPLE

PROGRAMS = ("fractrace", "jogpad")
RECORDS = ("BOARD_TRACE", "BOARD_PLOT", "BOARD_REPORT")
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NATIVE = os.name == "posix" and not os.environ.get("E2E_EXE_SUFFIX") \
    and not os.environ.get("E2E_RUNNER")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(\w+ VERSION ([\d.]+)", f.read()).group(1)


class Outcome:
    def __init__(self, status, console, errors, records):
        self.status, self.console, self.errors, self.records = status, console, errors, records


def start(name, args, stdin=b"5 0.75 0 n\n", stdout=None, close_stdout=False):
    """Runs a program with args in a folder holding the sample calibration, with
    every board record asked for; `records` holds those it left, by variable."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "stepcfg2.txt"), "wb") as f:
            f.write(SAMPLE)
        env = dict(os.environ, BOARD_FAST="1")
        env.update({record: os.path.join(work, record.lower()) for record in RECORDS})
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(program(name) + args, cwd=work, env=env, input=stdin,
                                  stdout=out if stdout is None else stdout,
                                  stderr=subprocess.PIPE, timeout=60,
                                  preexec_fn=(lambda: os.close(1)) if close_stdout else None,
                                  start_new_session=True)
            out.seek(0)
            console = out.read().decode("latin-1")
        records = {}
        for record in RECORDS:
            path = os.path.join(work, record.lower())
            if os.path.exists(path):
                with open(path, "rb") as f:
                    records[record] = f.read()
        return Outcome(done.returncode, console, done.stderr.decode("latin-1"), records)


class HelpAndVersion(unittest.TestCase):
    # (arguments, what is printed: "help" or "version")
    CASES = [
        (["--help"], "help"),
        (["-h"], "help"),
        (["--version"], "version"),
        (["extra", "--help"], "help"),
        (["--version", "--help"], "version"),
        (["-h", "--version"], "help"),
    ]

    def test_answers_on_standard_output_and_leaves_the_board_alone(self):
        version = project_version()
        for name in PROGRAMS:
            help_text = start(name, ["--help"]).console
            self.assertTrue(help_text.startswith(f"Usage: {name} "), help_text[:80])
            wide = [line for line in help_text.splitlines() if len(line) > 79]
            self.assertEqual(wide, [], "the text must fit an 80-column terminal")
            for args, shown in self.CASES:
                with self.subTest(name=name, args=args):
                    outcome = start(name, args)
                    self.assertEqual(outcome.status, 0, outcome.errors)
                    self.assertEqual(outcome.errors, "")
                    expected = help_text if shown == "help" else f"{name} {version}\n"
                    self.assertEqual(outcome.console, expected)
                    # No power-up: no record was even opened.
                    self.assertEqual(outcome.records, {})

    @unittest.skipUnless(NATIVE, "needs POSIX descriptors and /dev/full")
    def test_an_answer_that_could_not_be_written_fails(self):
        cases = [
            # (how standard output is lost, what standard error says)
            ("full", "Console text: writing standard output failed (No space left on device); "
                     "some of it was lost.\n"),
            ("closed", "Console text: standard output was closed; all of it was lost.\n"),
        ]
        for name in PROGRAMS:
            for lost, said in cases:
                for args in (["--help"], ["--version"]):
                    with self.subTest(name=name, lost=lost, args=args):
                        if lost == "full":
                            with open("/dev/full", "wb") as full:
                                outcome = start(name, args, stdout=full)
                        else:
                            outcome = start(name, args, close_stdout=True)
                        self.assertEqual(outcome.status, 1)
                        self.assertEqual(outcome.errors, said)
                        self.assertEqual(outcome.records, {})


class OtherArguments(unittest.TestCase):
    def test_are_ignored_as_before(self):
        plain = start("fractrace", [])
        self.assertEqual(plain.status, 0)
        self.assertEqual(plain.records["BOARD_TRACE"].decode().splitlines(), POWER_UP)
        for args in (["--hlep"], ["help"], ["-H"], ["--help=1"], ["-version"], ["x", "y"]):
            with self.subTest(args=args):
                outcome = start("fractrace", args)
                self.assertEqual((outcome.status, outcome.console, outcome.errors),
                                 (plain.status, plain.console, plain.errors))
                self.assertEqual(outcome.records.keys(), plain.records.keys())
                self.assertEqual(outcome.records["BOARD_TRACE"], plain.records["BOARD_TRACE"])


if __name__ == "__main__":
    unittest.main()
