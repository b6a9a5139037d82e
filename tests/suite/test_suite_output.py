"""The test run's own output: every result line ctest prints fits in 100
columns, and a test that did not run says why after ctest's summary, a
GoogleTest case that skips itself included.

SUITE_BUILD_DIR names the build tree whose tests are looked at; CMAKE_COMMAND
and CTEST_COMMAND the tools; SKIP_PROBE a GoogleTest program whose one case
skips itself with the reason in SKIP_PROBE_REASON.
"""

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH = 100


def listed_tests(build):
    """The names of the tests of `build`, as ctest lists them: in a running
    suite, so its skipped tests' reasons are kept (skip_reasons.cmake)."""
    listed = subprocess.run([os.environ["CTEST_COMMAND"], "--show-only=json-v1"], cwd=build,
                            env=dict(os.environ, SKIP_REASONS_LISTING="1"), capture_output=True,
                            text=True, check=True)
    return [test["name"] for test in json.loads(listed.stdout)["tests"]]


def result_line_width(name, tests):
    """The width of ctest's result line for one of `tests` tests, such as
    " 9/80 Test  #9: NAME ......   Passed    0.12 sec": the name field is padded
    to the longest name (at least 31 characters) plus three."""
    digits = len(str(tests))
    return 3 * digits + 10 + max(len(name), 31) + 3 + 21


class TestNames(unittest.TestCase):
    def test_every_result_line_fits_in_100_columns(self):
        names = listed_tests(os.environ["SUITE_BUILD_DIR"])
        self.assertTrue(names)
        wide = [name for name in names if result_line_width(name, len(names)) > WIDTH]
        longest = WIDTH - result_line_width("", len(names)) + 31
        self.assertEqual(wide, [], f"names longer than {longest} characters")


SCRATCH_PROJECT = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(scratch NONE)
    enable_testing()
    include({module})
    explain_skipped_tests()
    function(may_skip name command)
      add_test(NAME ${{name}} COMMAND sh -c "${{command}}")
      set_tests_properties(${{name}} PROPERTIES SKIP_RETURN_CODE 77
        ENVIRONMENT SKIP_REASON_FILE=${{SKIP_REASON_DIR}}/${{name}})
    endfunction()
    may_skip(skips "mkdir -p ${{SKIP_REASON_DIR}}; echo no wine here >$SKIP_REASON_FILE; exit 77")
    may_skip(runs "true")
    may_skip(fails "exit 1")
    """)


class SkipReasons(unittest.TestCase):
    def test_ctest_says_why_a_test_was_skipped_after_its_summary(self):
        with tempfile.TemporaryDirectory() as scratch:
            source, build = os.path.join(scratch, "source"), os.path.join(scratch, "build")
            os.makedirs(source)
            with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
                f.write(SCRATCH_PROJECT.format(module=os.path.join(HERE, "skip_reasons.cmake")))
            subprocess.run([os.environ["CMAKE_COMMAND"], "-S", source, "-B", build,
                            "-DPython3_EXECUTABLE=" + sys.executable],
                           capture_output=True, check=True)
            # A reason left by an earlier run of a test that runs now is not shown.
            os.makedirs(os.path.join(build, "Testing", "skip-reasons"))
            with open(os.path.join(build, "Testing", "skip-reasons", "runs"), "w") as f:
                f.write("stale\n")
            done = subprocess.run([os.environ["CTEST_COMMAND"]], cwd=build,
                                  capture_output=True, text=True)
            # Listing the tests meanwhile, as the suite's own test does, keeps the reasons.
            self.assertEqual(sorted(listed_tests(build)), ["fails", "runs", "skips"])
            self.assertEqual(os.listdir(os.path.join(build, "Testing", "skip-reasons")), ["skips"])
        self.assertTrue(done.stdout.endswith("The following tests did not run:\n"
                                             "\t  1 - skips (Skipped)\n\n"
                                             "The following tests FAILED:\n"
                                             "\t  3 - fails (Failed)\n"
                                             "Why tests did not run:\n"
                                             "\tskips: no wine here\n"), done.stdout)

    def test_a_googletest_case_that_skips_itself_leaves_its_reason(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "reasons")
            # (the reason asked for, or None for a case that runs)
            for reason in ("needs root: a block device", None):
                with self.subTest(reason=reason):
                    env = dict(os.environ, SKIP_REASON_DIR=folder)
                    env.pop("SKIP_PROBE_REASON", None)
                    if reason:
                        env["SKIP_PROBE_REASON"] = reason
                    done = subprocess.run([os.environ["SKIP_PROBE"]], env=env,
                                          capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stdout)
                    left = os.path.join(folder, "SkipProbe.SkipsWithTheReasonGiven")
                    if reason:
                        with open(left) as f:
                            self.assertEqual(f.read(), reason + "\n")
                        os.remove(left)
                    else:
                        self.assertFalse(os.path.exists(left))

    def test_the_windows_checks_leave_their_reason(self):
        check = os.path.join(HERE, "..", "windows", "check_windows_builds.py")
        with tempfile.TemporaryDirectory() as scratch:
            reason_file = os.path.join(scratch, "reasons", "windows_builds")
            # No cross compiler on an empty PATH.
            done = subprocess.run([sys.executable, check, "build", scratch],
                                  env=dict(os.environ, PATH=scratch, SKIP_REASON_FILE=reason_file),
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 77, done.stdout + done.stderr)
            with open(reason_file) as f:
                reason = f.read()
        self.assertTrue(reason.startswith("the MinGW-w64 cross compilers are not installed"), reason)
        self.assertIn("SKIPPED: " + reason, done.stdout)


if __name__ == "__main__":
    unittest.main()
