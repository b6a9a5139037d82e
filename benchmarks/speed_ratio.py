#!/usr/bin/env python3
"""fractrace against the least program that does the same work, side by side.

Usage: speed_ratio.py FRACTRACE LEAST [--runs N] [--build TEXT]

LEAST is benchmarks/least_plotter.cpp as built beside fractrace: one file,
hand-tuned, that prints the same console text and plan and writes the same
trace, report and plot. Both run on the simulated board with BOARD_FAST=1, in one
temporary directory, interleaved (the two programs take turns going first),
best of N runs (default 7) after one uncounted warm-up round:

  (a) order 20, 2 steps/mm on both axes, c = 0.25: 2^25 - 1 iterations of
      one-step moves, no pulse, no records
  (b) order 12, sample calibration (200 steps/mm), c = 0.75, delay 0:
      19.5 M pulses, no records
  (c) (b) with BOARD_TRACE: 78 M lines, 548 MB
  (d) (b) with BOARD_PLOT and BOARD_REPORT

Each ratio is fractrace's time over the least program's, so 1.0 means as fast
as the yardstick and the goal is 1.3 or less.

Before any figure counts, the outputs must agree byte for byte: the console
text of every timed run with the plan it printed on standard error (but for
its time at the machine, which rests on the board calls each program timed), the trace of (c), the plot and the report of (d), and
the report of (a) and (b) from one untimed run each; and a table of small runs
(whole and fractional steps per mm, both polarities, delays 0 and above, a
declined run) must leave the same console text, trace, report and plot.
Otherwise the comparison is void and the exit status is 1. The figures never
fail the run: timings decide no exit status. The traces (two of 548 MB) live
in a temporary directory on /dev/shm when it has room, so that the figures are
the programs' work and not the disk's writeback; it is removed at the end.
"""
import argparse
import filecmp
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time

TRACE_ROOM = 2 << 30  # bytes: two traces and some room
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_CALIBRATION = os.path.join(ROOT, "examples", "stepcfg2.txt")
ONE_STEP_CALIBRATION = "2 1.0 1\n2 1.0 1\n"
BOARD_VARIABLES = ("BOARD_TRACE", "BOARD_PLOT", "BOARD_REPORT", "BOARD_FAST")
RECORDS = {"trace": "BOARD_TRACE", "plot": "BOARD_PLOT", "report": "BOARD_REPORT"}

# The timed workloads: (key, what, calibration (None: the sample), answers, records).
WORKLOADS = [
    ("a", "order 20, one-step moves (2 steps/mm, c = 0.25), no records",
     ONE_STEP_CALIBRATION, "20 0.25 0 Y\n", ()),
    ("b", "order 12, 200 steps/mm, c = 0.75 (19.5 M pulses)", None, "12 0.75 0 Y\n", ()),
    ("c", "(b) with BOARD_TRACE (78 M lines, 548 MB)", None, "12 0.75 0 Y\n", ("trace",)),
    ("d", "(b) with BOARD_PLOT and BOARD_REPORT", None, "12 0.75 0 Y\n", ("plot", "report")),
]

# Small runs whose every output must match: (name, calibration, answers).
SMALL_CASES = [
    ("order 5, delay 3", None, "5 0.75 3 Y\n"),
    ("order 6, 166.5 x 200 steps/mm, polarities 1 and 0", "333 2.0 1\n200 1.0 0\n",
     "6 0.75 1 Y\n"),
    ("order 6, 100 steps per 3 mm, polarities 0 and 1", "100 3.0 0\n100 3.0 1\n",
     "6 0.75 0 Y\n"),
    ("order 7, fine c = 0.05, 166.5 x 33.3 steps/mm", "333 2.0 0\n100 3.0 0\n",
     "7 0.05 0 Y\n"),
    ("order 0, coarse c = 50, delay 4", "200 1.0 1\n200 1.0 0\n", "0 50 4 Y\n"),
    ("order 8, one-step moves", ONE_STEP_CALIBRATION, "8 0.25 0 Y\n"),
    ("declined", None, "5 0.75 0 n\n"),
]


class Disagreement(Exception):
    pass


def directory(top, name, calibration):
    path = os.path.join(top, name)
    os.makedirs(path, exist_ok=True)
    target = os.path.join(path, "stepcfg2.txt")
    if calibration is None:
        shutil.copyfile(SAMPLE_CALIBRATION, target)
    else:
        with open(target, "w") as f:
            f.write(calibration)
    return path


def plan_of(errors):
    """The plan's lines of a run's standard error, without the time at the
    machine: each program times its own board calls."""
    lines = [line for line in errors.splitlines(keepends=True)
             if line.startswith((b"Drawing:", b"Run:"))]
    return b"".join(re.sub(rb", about .* at the machine\.", b"", line) for line in lines)


def run(program, cwd, answers, tag, records=()):
    """Runs program once with the named records; returns (seconds, console text
    followed by the plan, {record: path})."""
    answers_file = os.path.join(cwd, "answers.txt")
    with open(answers_file, "w") as f:
        f.write(answers)
    console_file = os.path.join(cwd, f"console-{tag}.txt")
    env = {k: v for k, v in os.environ.items() if k not in BOARD_VARIABLES}
    env["BOARD_FAST"] = "1"
    paths = {}
    for record in records:
        paths[record] = os.path.join(cwd, f"{record}-{tag}")
        env[RECORDS[record]] = paths[record]
    errors_file = os.path.join(cwd, f"errors-{tag}.txt")
    with open(answers_file, "rb") as stdin, open(console_file, "wb") as stdout, \
            open(errors_file, "wb") as stderr:
        start = time.perf_counter()
        done = subprocess.run([program], cwd=cwd, stdin=stdin, stdout=stdout, stderr=stderr,
                              env=env)
        seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise Disagreement(f"{program} ended with status {done.returncode} ({tag})")
    with open(console_file, "rb") as f, open(errors_file, "rb") as e:
        console = f.read() + b"\n--- plan ---\n" + plan_of(e.read())
    return seconds, console, paths


def same_files(what, paths_f, paths_l):
    for record in paths_f:
        if not filecmp.cmp(paths_f[record], paths_l[record], shallow=False):
            raise Disagreement(f"{what}: the {record}s differ")


def check_small_cases(programs, top):
    for number, (name, calibration, answers) in enumerate(SMALL_CASES):
        cwd = directory(top, f"small-{number}", calibration)
        outputs = {label: run(program, cwd, answers, label, tuple(RECORDS))
                   for label, program in programs.items()}
        if outputs["fractrace"][1] != outputs["least"][1]:
            raise Disagreement(f"{name}: the console texts differ")
        same_files(name, outputs["fractrace"][2], outputs["least"][2])


def check_reports(programs, top):
    """(a) and (b) run without records when timed: their reports, once, untimed."""
    for key, what, calibration, answers, records in WORKLOADS:
        if records:
            continue
        cwd = directory(top, f"report-{key}", calibration)
        paths = {label: run(program, cwd, answers, label, ("report",))[2]
                 for label, program in programs.items()}
        same_files(f"({key})", paths["fractrace"], paths["least"])


def measure(programs, top, runs):
    """Best seconds per workload and program, after the agreement checks."""
    best = {}
    folders = {key: directory(top, f"work-{key}", calibration)
               for key, _, calibration, _, _ in WORKLOADS}
    labels = list(programs)
    # Round 0 warms up and is not counted: on a virtual machine the first touch of
    # memory the size of a trace can cost more than the work measured.
    for attempt in range(runs + 1):
        for key, what, _, answers, records in WORKLOADS:
            order = labels if attempt % 2 == 0 else labels[::-1]
            results = {label: run(programs[label], folders[key], answers, label, records)
                       for label in order}
            if results["fractrace"][1] != results["least"][1]:
                raise Disagreement(f"({key}): the console texts differ")
            # The traces are long: compared on the warm-up and the last round.
            if "trace" not in records or attempt in (0, runs):
                same_files(f"({key})", results["fractrace"][2], results["least"][2])
            if attempt == 0:
                continue
            for label, (seconds, _, _) in results.items():
                best[(key, label)] = min(best.get((key, label), seconds), seconds)
        print(f"round {attempt} of {runs} done" if attempt else "warm-up done", flush=True)
    return best


def temporary_parent():
    """A memory-backed directory when there is one with room, else the default."""
    try:
        stats = os.statvfs("/dev/shm")
        if stats.f_bavail * stats.f_frsize >= TRACE_ROOM and os.access("/dev/shm", os.W_OK):
            return "/dev/shm"
    except OSError:
        pass
    return None


def machine(build):
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    if build is None:
        try:
            build = subprocess.run(["c++", "--version"], capture_output=True, text=True,
                                   check=False).stdout.splitlines()[0]
        except (OSError, IndexError):
            build = "unknown"
    return (f"nproc {os.cpu_count()}; CPU {model}; {platform.system()} {platform.release()}; "
            f"compiler and build {build}")


def load():
    return "load average " + ", ".join(f"{value:.2f}" for value in os.getloadavg())


def report_table(best):
    print()
    print("| workload | fractrace | least program | ratio (fractrace / least, goal <= 1.3) |")
    print("|---|---|---|---|")
    for key, what, _, _, _ in WORKLOADS:
        f, least = best[(key, "fractrace")], best[(key, "least")]
        print(f"| ({key}) {what} | {f * 1000:.0f} ms | {least * 1000:.0f} ms | {f / least:.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("fractrace")
    parser.add_argument("least")
    parser.add_argument("--runs", type=int, default=7, help="runs of each, the best counts")
    parser.add_argument("--build", help="compiler and build type, for the machine line")
    args = parser.parse_args()
    programs = {"fractrace": os.path.abspath(args.fractrace),
                "least": os.path.abspath(args.least)}
    runs = max(args.runs, 1)

    print(f"machine: {machine(args.build)}")
    print(f"fractrace: {programs['fractrace']}\nleast:     {programs['least']}")
    print(f"best of {runs}, interleaved, BOARD_FAST=1; {load()} at the start", flush=True)
    parent = temporary_parent()
    print(f"files in {parent or tempfile.gettempdir()}", flush=True)
    with tempfile.TemporaryDirectory(prefix="speed_ratio.", dir=parent) as top:
        try:
            check_small_cases(programs, top)
            check_reports(programs, top)
            print("outputs agree on the small runs and on the reports of (a) and (b)",
                  flush=True)
            best = measure(programs, top, runs)
        except Disagreement as fault:
            print(f"\nOUTPUTS DISAGREE: {fault}; the comparison is void.", file=sys.stderr)
            return 1
    print(f"{load()} at the end")
    report_table(best)
    return 0


if __name__ == "__main__":
    sys.exit(main())
