"""End-to-end facts about the command-line options of both programs: --help,
-h and --version answer on standard output and end with status 0 before the
board is touched, and every other argument is ignored as before, named on
standard error."""

import os
import re
import unittest

from harness import NATIVE, POWER_UP, RECORDS, SOURCE, Scratch, board_env, shell_like

PROGRAMS = ("fractrace", "jogpad")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(\w+ VERSION ([\d.]+)", f.read()).group(1)


class Options(Scratch):
    def start(self, name, args, stdout=None, close_stdout=False):
        """Runs a program with args and every board record asked for; returns
        its Run with `records`, the records it left by name."""
        self.remove(*RECORDS)
        how = {"stdout": stdout} if stdout else {}
        if close_stdout:
            how["prepare"] = shell_like(closed=(1,))
        result = self.run_program(name, b"5 0.75 0 n\n", board_env({r: r for r in RECORDS}),
                                  args=args, new_session=True, timeout=60, **how)
        result.records = {r: self.read(r) for r in RECORDS if os.path.exists(self.path(r))}
        return result


class HelpAndVersion(Options):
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
            help_text = self.start(name, ["--help"]).console
            self.assertTrue(help_text.startswith(f"Usage: {name} "), help_text[:80])
            wide = [line for line in help_text.splitlines() if len(line) > 79]
            self.assertEqual(wide, [], "the text must fit an 80-column terminal")
            for args, shown in self.CASES:
                with self.subTest(name=name, args=args):
                    outcome = self.start(name, args)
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
                                outcome = self.start(name, args, stdout=full)
                        else:
                            outcome = self.start(name, args, close_stdout=True)
                        self.assertEqual(outcome.status, 1)
                        self.assertEqual(outcome.errors, said)
                        self.assertEqual(outcome.records, {})


class OtherArguments(Options):
    # (arguments, how standard error names them)
    CASES = [
        (["--hlep"], "'--hlep'"),
        (["help"], "'help'"),
        (["-H"], "'-H'"),
        (["--help=1"], "'--help=1'"),
        (["-version"], "'-version'"),
        (["5", "0.75", "0", "Y"], "'5' '0.75' '0' 'Y'"),
        (["it's", ""], "'it's' ''"),
        # A control character cannot reach the terminal as such.
        (["\x1b[2J\tx"], "'\\x1b[2J\\x09x'"),
    ]

    def test_are_named_on_standard_error_and_otherwise_ignored_as_before(self):
        for name in PROGRAMS:
            plain = self.start(name, [])
            self.assertEqual(plain.records["trace"].decode().splitlines()[:len(POWER_UP)], POWER_UP)
            for args, named in self.CASES:
                with self.subTest(name=name, args=args):
                    outcome = self.start(name, args)
                    self.assertEqual(outcome.errors, plain.errors + f"{name} takes no arguments; "
                                                                    f"ignoring {named}; see --help.\n")
                    self.assertEqual((outcome.status, outcome.console),
                                     (plain.status, plain.console))
                    self.assertEqual(outcome.records.keys(), plain.records.keys())
                    self.assertEqual(outcome.records["trace"], plain.records["trace"])


if __name__ == "__main__":
    unittest.main()
