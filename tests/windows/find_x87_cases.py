"""Searches for plotter inputs on which a build with other floating-point
arithmetic drives the board differently from a reference build. Run by hand,
not by the tests: what it finds goes into x87_cases.txt, which the wine suite
replays on every Windows build against the native one.

  find_x87_cases.py REFERENCE_BIN CANDIDATE_BIN [--runner CMD] [--exe-suffix .exe]
                    [--tries N] [--seed S]

REFERENCE_BIN holds the native fractrace (SSE2 doubles); CANDIDATE_BIN holds a
build made with x87 arithmetic, started with --runner (for example "wine", or
"tests/windows/with_i386_emulation.sh wine" where the kernel runs no 32-bit
programs). Prints one table line per differing case, in the table's format.

The random calibrations favour what makes the last bit matter: steps per
millimetre that are not binary fractions, and moves a whole or nearly whole
number of steps long, so that a leftover near 0 may change sign or a length
near a whole number may truncate one step shorter.
"""

import argparse
import os
import random
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import without_waits  # noqa: E402

# Millimetres that steps are given for: none a binary fraction of a whole number.
MM_CHOICES = ["0.3", "0.7", "1.1", "1.3", "2.54", "2.7", "3", "3.3", "5.08", "7", "0.6", "1.9"]


def random_case(rng):
    """A calibration file, the typed answers, and the line for the table."""
    stepsx, stepsy = (rng.choice([1, -1]) * rng.randint(7, 400) for _ in range(2))
    mmx, mmy = rng.choice(MM_CHOICES), rng.choice(MM_CHOICES)
    dirx, diry = rng.randint(0, 1), rng.randint(0, 1)
    kx = abs(stepsx) / float(mmx)
    # c chosen so that one move is a few steps to a few dozen on X, often whole.
    steps = rng.randint(3, 40)
    c = round(steps / kx / 2, rng.choice([2, 3, 4]))
    if c <= 0:
        c = 0.01
    n = rng.randint(2, 6)
    calibration = "%d %s %d %d %s %d" % (stepsx, mmx, dirx, stepsy, mmy, diry)
    answers = "%d %s 0" % (n, repr(c))
    return calibration, answers


def run(command, calibration, answers):
    """Console text, exit status and the board calls (waits left out)."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "stepcfg2.txt"), "w") as f:
            f.write(calibration + "\n")
        trace_path = os.path.join(work, "trace.txt")
        env = dict(os.environ, BOARD_TRACE=trace_path, BOARD_FAST="1")
        done = subprocess.run(command, cwd=work, input=(answers + " Y\n").encode(),
                              capture_output=True, env=env, timeout=600)
        with open(trace_path, newline="") as f:
            trace = without_waits(f.read().splitlines())
        return done.stdout.decode("latin-1").replace("\r\n", "\n"), done.returncode, trace


def describe(reference, candidate):
    """What the candidate did differently, in the table's words."""
    ref_console, ref_status, ref_trace = reference
    console, status, trace = candidate
    if (console, status) != (ref_console, ref_status):
        return "console text or exit status differs"
    first = next((i for i, (a, b) in enumerate(zip(ref_trace, trace)) if a != b),
                 min(len(ref_trace), len(trace)))

    def call(calls):
        return calls[first] if first < len(calls) else "end"

    def pulses(calls):
        return "%d/%d" % (calls.count("set 1"), calls.count("set 4"))

    return ("call %d: %s, x87 %s; pulses on 1/4: %s, x87 %s"
            % (first + 1, call(ref_trace), call(trace), pulses(ref_trace), pulses(trace)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("reference_bin")
    parser.add_argument("candidate_bin")
    parser.add_argument("--runner", default="")
    parser.add_argument("--exe-suffix", default="")
    parser.add_argument("--tries", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    reference = [os.path.join(os.path.abspath(args.reference_bin), "fractrace")]
    candidate = shlex.split(args.runner) + [
        os.path.join(os.path.abspath(args.candidate_bin), "fractrace" + args.exe_suffix)]
    rng = random.Random(args.seed)
    found = 0
    for attempt in range(1, args.tries + 1):
        calibration, answers = random_case(rng)
        expected = run(reference, calibration, answers)
        got = run(candidate, calibration, answers)
        if got != expected:
            found += 1
            print("%-24s | %-12s | %s" % (calibration, answers, describe(expected, got)),
                  flush=True)
        if attempt % 20 == 0:
            print("# %d tried, %d differ" % (attempt, found), file=sys.stderr, flush=True)
    print("# %d of %d cases differ" % (found, args.tries), file=sys.stderr)


if __name__ == "__main__":
    main()
