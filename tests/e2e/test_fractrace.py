"""End-to-end facts about fractrace: calibration file and typed input in,
console text, exit status and board trace out."""

import locale
import os
import shutil
import tempfile
import unittest

from harness import (CALIBRATION, EMULATED, POWER_DOWN, POWER_UP, SAMPLE, SOURCE, comparable,
                     program, pulses, run, run_in)
from texts import CLOSING, C_PROMPT, DECLINED, NOT_FOUND, N_PROMPT, PROMPTS, dialogue, refusal


def locale_installed(name):
    """Whether the C library here knows the locale `name`."""
    saved = locale.setlocale(locale.LC_NUMERIC)
    try:
        locale.setlocale(locale.LC_NUMERIC, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_NUMERIC, saved)


def plot(stdin, calibration=SAMPLE, env=None):
    return run("fractrace", stdin, {CALIBRATION: calibration}, env)


class NormalRuns(unittest.TestCase):
    def test_whole_console_text_of_a_short_run(self):
        result = plot(b"-3\n0.75\n0\nY\n", b"200 1.0 1 200 1.0 0\n")
        self.assertEqual(result.console,
                         "\nDragon Curve\n\n"
                         "Input Dragon Curve order n (int 5): \n"
                         "Input c (float 0.75 mm): \n"
                         "Input stepper motor delay (int 0 ms): \n\n"
                         "Dragon curve order:      -3\n"
                         "c:                        0.750 mm\n"
                         "Stepper motor delay:      0 delay units\n\n"
                         "stepsx mmx dirx:        200     1.000   1\n"
                         "stepsy mmy diry:        200     1.000   0\n"
                         "\nStart milling or plotting (Y/n return)? "
                         "\n\n       4\n"
                         "\n     0.00000\n")
        self.assertEqual(result.status, 0)
        expected = POWER_UP + ["set 2", "clear 5"] * 3 + pulses(4, 298) + POWER_DOWN
        self.assertEqual(comparable(result.trace), comparable(expected))

    def test_framing_by_order(self):
        one_standing = ["set 2", "set 5"]
        cases = [
            # n, last line(s) of the run, the calls between power-up and power-down
            (-5, "\n\n       1\n", []),
            (-100, "\n\n       1\n", []),
            (-4, "\n\n       2\n", one_standing),
            (26, "\n\n       1\n", []),
            (2147483647, "\n\n       1\n", []),
        ]
        for n, lines, calls in cases:
            with self.subTest(n=n):
                result = plot(b"%d 0.75 0 Y\n" % n)
                self.assertEqual(result.console, dialogue(n, 0.75, 0) + lines + CLOSING)
                self.assertEqual(result.status, 0)
                self.assertEqual(comparable(result.trace),
                                 comparable(POWER_UP + calls + POWER_DOWN))

    def test_order_five_progress_lines_and_moves(self):
        result = plot(b"5 0.75 0 Y\n")
        progress = "".join("%8d\n" % i for i in range(128, 1024, 128))
        self.assertEqual(result.console,
                         dialogue(5, 0.75, 0) + "\n\n" + progress + "    1024\n" + CLOSING)
        body = result.trace[len(POWER_UP):-len(POWER_DOWN)]
        self.assertEqual(result.trace[:len(POWER_UP)], POWER_UP)
        self.assertEqual(result.trace[-len(POWER_DOWN):], POWER_DOWN)
        # 1023 iterations of two direction writes, 511 moves of 298 pulses.
        self.assertEqual(sum(line in ("set 2", "clear 2") for line in body), 1023)
        self.assertEqual(sum(line in ("set 1", "set 4") for line in body), 511 * 298)

    def test_a_delay_paces_every_pulse(self):
        result = plot(b"-2 0.75 1 Y\n", b"200 1.0 0 200 1.0 1\n")
        self.assertEqual(result.status, 0)
        standing = ["clear 2", "set 5"]
        expected = (POWER_UP + standing * 3 + pulses(4, 298, 1) + standing + pulses(1, 298, 1)
                    + standing + standing + pulses(1, 298, 1) + standing + POWER_DOWN)
        self.assertEqual(comparable(result.trace), comparable(expected))

    def test_typing_styles_answer_the_same_reads(self):
        inputs = [
            b"-4 0.75 0 Y\n",         # all typed ahead on one line
            b"-4\n0.75\n0\nY\n",
            b"\n\n-4\n\n  0.75\t\n0\r\nY",  # return alone answers nothing; no final line end
            b"-4 +0.75 +0 Yes\n",
        ]
        for stdin in inputs:
            with self.subTest(stdin=stdin):
                result = plot(stdin)
                self.assertEqual(result.console,
                                 dialogue(-4, 0.75, 0) + "\n\n       2\n" + CLOSING)
                self.assertEqual(result.status, 0)

    def test_calibration_layouts_read_alike(self):
        files = [b"200 1.0 1 333 2.0 0",
                 b"200 1.0 1\r\n333 2.0 0\r\n",
                 b"\xef\xbb\xbf200\r\n1.0\r\n1\r\n333\r\n2.0\r\n0\r\n",
                 b"200 1 1\n333 2 0\n# anything after the sixth number\n",
                 # A DOS end-of-file mark after the sixth number is text like any other.
                 b"200 1.0 1\r\n333 2.0 0\r\n\x1a"]
        for content in files:
            with self.subTest(content=content):
                result = plot(b"-5 0.75 0 Y\n", content)
                self.assertEqual(result.console,
                                 dialogue(-5, 0.75, 0, (200, 1.0, 1), (333, 2.0, 0))
                                 + "\n\n       1\n" + CLOSING)

    def test_numbers_keep_a_decimal_point_whatever_the_locale(self):
        if not locale_installed("de_DE.UTF-8"):
            self.skipTest("the de_DE.UTF-8 locale, whose decimal mark is a comma, is not "
                          "installed here (Debian: package locales, then locale-gen)")
        result = plot(b"-5 0.75 0 Y\n", env={"LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8"})
        self.assertEqual(result.console, dialogue(-5, 0.75, 0) + "\n\n       1\n" + CLOSING)


class Confirmation(unittest.TestCase):
    def test_only_an_upper_case_y_starts_the_run(self):
        for answer in [b"Y", b"Yes", b"YES", b"Y" + b"x" * 40, b"Y" * 5000]:
            with self.subTest(answer=answer[:10]):
                result = plot(b"-4 0.75 0 " + answer + b"\n")
                self.assertEqual(result.console,
                                 dialogue(-4, 0.75, 0) + "\n\n       2\n" + CLOSING)
                self.assertEqual(result.status, 0)

    def test_any_other_answer_declines_and_leaves_the_board_powered_up(self):
        for answer in [b"y\n", b"yes\n", b"n\n", b"N\n", b"\n", b""]:
            with self.subTest(answer=answer):
                result = plot(b"5 0.75 0 " + answer)
                self.assertEqual(result.console, dialogue(5, 0.75, 0) + DECLINED)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.trace, POWER_UP)


class EarlyStops(unittest.TestCase):
    def test_missing_calibration_file(self):
        result = run("fractrace", b"5 0.75 0 Y\n")
        self.assertEqual(result.console, NOT_FOUND)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP)

    @unittest.skipIf(os.environ.get("E2E_RUNNER"), "the native build's place decides the sample")
    def test_missing_calibration_names_the_folder_and_a_sample(self):
        built = os.path.realpath(program("fractrace")[-1])
        with tempfile.TemporaryDirectory() as elsewhere:
            # (the program run, the sample it must name)
            cases = [(built, os.path.join(SOURCE, "examples", CALIBRATION)),
                     (shutil.copy(built, elsewhere), "examples/stepcfg2.txt in the source tree")]
            if os.path.dirname(os.path.dirname(os.path.dirname(built))) != os.path.join(SOURCE, "build"):
                cases = cases[1:]  # a build outside the source tree has no sample nearby
            for fractrace, sample in cases:
                with self.subTest(fractrace), tempfile.TemporaryDirectory() as work:
                    done = run_in(work, "fractrace", b"5 0.75 0 Y\n", command=[fractrace])
                    self.assertEqual(done.console, NOT_FOUND)
                    self.assertEqual(done.errors,
                                     f"Looked for stepcfg2.txt in {os.path.realpath(work)}; "
                                     f"a sample calibration is {sample}.\n")
                    self.assertEqual(done.status, 1)

    def test_bad_calibration_files_stop_before_any_prompt(self):
        cases = [
            (b"200 1.0 2\n200 1.0 1\n", "dirx not 0 or 1."),
            (b"200 1.0 -1\n200 1.0 1\n", "dirx not 0 or 1."),
            (b"200 1.0 2\n200 1.0 2\n", "dirx not 0 or 1."),
            (b"200 1.0 1\n200 1.0 5\n", "diry not 0 or 1."),
            (b"200 1.0 1\n200 1.0\n", "diry missing in stepcfg2.txt."),
            (b"", "stepsx missing in stepcfg2.txt."),
            (b"200 1,0 1\n200 1.0 1\n", "mmx not a number."),
            (b"200 1.0 1\n200.5 1.0 1\n", "stepsy not a whole number."),
            (b"4294967496 1.0 1\n200 1.0 1\n", "stepsx out of range."),
            (b"200 0.0 1\n200 1.0 1\n", "mmx is 0."),
            (b"200 1.0 1\n200 0 1\n", "mmy is 0."),
            (b"200 1e-320 1\n200 1.0 1\n", "stepsx/mmx not a finite number of steps per mm."),
            # A DOS end-of-file mark is read as the byte it is on every system,
            # never as the end of the file.
            (b"200 1.0 1\r\n200 1.0 1\x1a", "diry not a whole number."),
            (b"200 1.0 1\r\n\x1a200 1.0 1\r\n", "stepsy not a whole number."),
        ]
        for content, sentence in cases:
            with self.subTest(content=content):
                result = plot(b"5 0.75 0 Y\n", content)
                self.assertEqual(result.console, refusal(sentence))
                self.assertEqual(result.status, 1)
                self.assertEqual(result.trace, POWER_UP)

    def test_unusable_typed_values_stop_the_dialogue_at_once(self):
        cases = [
            (b"", N_PROMPT, "n missing at end of input."),
            (b"5abc 0.75 0 Y\n", N_PROMPT, "n not a whole number."),
            (b"5.0 0.75 0 Y\n", N_PROMPT, "n not a whole number."),
            (b"2147483648 0.75 0 Y\n", N_PROMPT, "n out of range."),
            (b"-2147483649 0.75 0 Y\n", N_PROMPT, "n out of range."),
            (b"5\n", C_PROMPT, "c missing at end of input."),
            (b"5 0,75 0 Y\n", C_PROMPT, "c not a number."),
            (b"5 inf 0 Y\n", C_PROMPT, "c not a number."),
            (b"5 1e999 0 Y\n", C_PROMPT, "c not a finite number."),
            (b"5 1e7 0 Y\n", C_PROMPT, "c too large for the calibration: "
                                       "one move would exceed 2147483645 steps."),
            (b"5 -1e7 0 Y\n", C_PROMPT, "c too large for the calibration: "
                                        "one move would exceed 2147483645 steps."),
            (b"5 0.75\n", PROMPTS, "delay missing at end of input."),
            (b"5 0.75 -1 Y\n", PROMPTS, "delay below 0."),
            (b"5 0.75 1ms Y\n", PROMPTS, "delay not a whole number."),
            (b"5 0.75 4294967296 Y\n", PROMPTS, "delay out of range."),
        ]
        for stdin, shown, sentence in cases:
            with self.subTest(stdin=stdin):
                result = plot(stdin)
                self.assertEqual(result.console, shown + refusal(sentence))
                self.assertEqual(result.status, 1)
                self.assertEqual(result.trace, POWER_UP)

    def test_a_move_that_just_fits_is_accepted(self):
        # 200 steps per mm, c = 5e6 mm: one move is 2e9 steps; order -5 moves nothing.
        result = plot(b"-5 5e6 0 Y\n")
        self.assertEqual(result.status, 0)
        self.assertTrue(result.console.endswith("\n\n       1\n" + CLOSING))


# The largest |X| and |Y| the targets of a run reach, in moves, for a few orders.
REACH = {0: (5, 5), 10: (169, 170), 20: (5460, 5460), 25: (21845, 38229)}
MAX_STEPS = 2147483645.0  # how far from the start a target may lie in steps
MAX_MM = 1e300            # and in millimetres
TOO_FAR = "c too large for the calibration at this order: the path would reach beyond 2147483645 steps."
TOO_FAR_MM = "c too large for this order: the path would reach beyond 1e300 mm."
ONE_STEP_PER_MM = b"1 1.0 1\n1 1.0 1\n"
ONE_STEP_PER_METRE = b"1 1000 1\n1 1000 1\n"
NO_STEPS = b"0 1 1\n0 1.0 1\n"
NEGATIVE_STEPS = b"-200 1.0 1\n-200 1.0 1\n"


def edge(bound, steps_per_mm, n):
    """The c at which the farthest target of order n comes to `bound`."""
    return bound / (2 * steps_per_mm * max(REACH[n]))


def inside(c):
    """A c a millionth of a millionth inside the edge, typed as the shortest
    decimal that reads back as the same double."""
    return c * (1 - 1e-12)


def outside(c):
    return c * (1 + 1e-12)


def axes(calibration):
    """The X and Y fields of a calibration file, as the summary shows them."""
    fields = calibration.split()
    return [(int(f[0]), float(f[1]), int(f[2])) for f in (fields[:3], fields[3:])]


class ReachOfTheRun(unittest.TestCase):
    """c is refused, before anything moves, when a target of the order asked
    for would lie too far from the start; every sensible c is accepted."""

    CASES = [
        # (what, calibration, n, c, refusal or None for accepted)
        # A large c on a fine calibration.
        ("order 20, inside", SAMPLE, 20, inside(edge(MAX_STEPS, 200, 20)), None),
        ("order 20, outside", SAMPLE, 20, outside(edge(MAX_STEPS, 200, 20)), TOO_FAR),
        ("order 25, inside", SAMPLE, 25, inside(edge(MAX_STEPS, 200, 25)), None),
        ("order 25, outside", SAMPLE, 25, outside(edge(MAX_STEPS, 200, 25)), TOO_FAR),
        ("order 25, -c outside", SAMPLE, 25, -outside(edge(MAX_STEPS, 200, 25)), TOO_FAR),
        # Negative steps per mm reach as far as positive ones.
        ("-200 steps/mm, order 25, c 200", NEGATIVE_STEPS, 25, 200.0, TOO_FAR),
        ("-200 steps/mm, order 25, inside", NEGATIVE_STEPS, 25,
         inside(edge(MAX_STEPS, 200, 25)), None),
        # Exactly on the bound: 5 moves of 2 x 214748364.5 steps.
        ("1 step/mm, order 0, on it", ONE_STEP_PER_MM, 0, 214748364.5, None),
        ("1 step/mm, order 0, past it", ONE_STEP_PER_MM, 0, 214748364.50000003, TOO_FAR),
        # A large order on a coarse calibration.
        ("1 step/m, order 25, inside", ONE_STEP_PER_METRE, 25,
         inside(edge(MAX_STEPS, 0.001, 25)), None),
        ("1 step/m, order 25, outside", ONE_STEP_PER_METRE, 25,
         outside(edge(MAX_STEPS, 0.001, 25)), TOO_FAR),
        # Without steps only the millimetres bound the targets; order 26 draws nothing.
        ("no steps, order 0, 8e307", NO_STEPS, 0, 8e307, TOO_FAR_MM),
        ("1 step per 1e300 mm, 7.51e307", b"1 1e300 1\n1 1e300 1\n", 0, 7.51e307, TOO_FAR_MM),
        ("no steps, order 26, 8e307", NO_STEPS, 26, 8e307, None),
    ]

    def test_refused_at_the_edge_and_accepted_just_inside(self):
        for what, calibration, n, c, refused in self.CASES:
            with self.subTest(what):
                if EMULATED and not refused and n == 25:
                    self.skipTest("an accepted order-25 run plans 2^30 iterations before its "
                                  "prompt: the native and 64-bit runs check it")
                result = plot(b"%d %s 0 n\n" % (n, repr(c).encode()), calibration)
                if refused:
                    self.assertEqual(result.console,
                                     C_PROMPT + refusal(refused))
                    self.assertEqual(result.status, 1)
                else:
                    x, y = axes(calibration)
                    self.assertEqual(result.console, dialogue(n, c, 0, x, y) + DECLINED)
                    self.assertEqual(result.status, 0)
                self.assertEqual(result.trace, POWER_UP)

    def test_a_run_just_inside_the_bound_in_millimetres_runs_to_its_end(self):
        # No steps at all: 32767 iterations that only write both directions.
        c = inside(edge(MAX_MM, 1, 10))
        result = plot(b"10 %s 0 Y\n" % repr(c).encode(), NO_STEPS)
        self.assertEqual(result.status, 0)
        self.assertTrue(result.console.endswith("\n   32768\n" + CLOSING))
        body = result.trace[len(POWER_UP):-len(POWER_DOWN)]
        self.assertEqual(result.trace, POWER_UP + body + POWER_DOWN)
        self.assertEqual(len(body), 2 * 32767)
        self.assertEqual(set(body) - {"set 2", "clear 2", "set 5", "clear 5"}, set())

    def test_just_outside_it_nothing_moves(self):
        c = outside(edge(MAX_MM, 1, 10))
        result = plot(b"10 %s 0 Y\n" % repr(c).encode(), NO_STEPS)
        self.assertEqual(result.console, C_PROMPT + refusal(TOO_FAR_MM))
        self.assertEqual(result.status, 1)
        self.assertEqual(result.trace, POWER_UP)


class SimulatedBoardTrace(unittest.TestCase):
    @unittest.skipIf(os.environ.get("E2E_RUNNER"), "the board library writes the trace there")
    def test_an_unwritable_trace_is_reported_and_the_run_goes_on(self):
        result = plot(b"-4 0.75 0 Y\n", env={"BOARD_TRACE": "/nonexistent/dir/trace.txt"})
        self.assertEqual(result.console, dialogue(-4, 0.75, 0) + "\n\n       2\n" + CLOSING)
        self.assertEqual(result.status, 0)
        self.assertIn("/nonexistent/dir/trace.txt", result.errors)
        self.assertEqual(result.errors.count("\n"), 1)

    @unittest.skipIf(os.environ.get("E2E_RUNNER"), "the board library writes the trace there")
    def test_no_trace_variable_writes_no_file(self):
        result = plot(b"-4 0.75 0 Y\n", env={"BOARD_TRACE": ""})
        self.assertEqual(result.status, 0)
        self.assertEqual(result.errors, "")
        # Nothing beside the calibration: no trace under any name, no hidden file.
        self.assertEqual(result.files, ["stepcfg2.txt"])


if __name__ == "__main__":
    unittest.main()
