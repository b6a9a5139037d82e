#!/usr/bin/env python3
"""fractrace against the plainest program that does the same work, side by side.

Usage: speed_ratio.py FRACTRACE PLAIN [--runs N] [--build TEXT]

Both programs run in one temporary directory, interleaved, best of N runs
(default 3), on the simulated board with BOARD_FAST=1 and no trace:

  order 12   sample calibration (200 steps/mm), c = 0.75, delay 0: ~19.5 M pulses
  order 20   2 steps/mm on both axes, c = 0.25: 2^25 - 1 iterations of one-step
             moves, no pulse; shown as iterations per second

and the trace: an order-12 run with BOARD_TRACE minus the same run without it,
per trace line, against copying that trace file (cp, same directory) per line.
Ratios are plain time / fractrace time, so 1.0 or more means fractrace is at least
as fast; the trace ratio is fractrace's extra time per line / copy time per line.

Every run's console text and report must agree between the two programs (report
fields both have; a field only one of them writes is ignored), and a few small
runs must leave byte-identical traces; otherwise the comparison is void and the
exit status is 1. The figures never fail the run: timings decide no exit status.
The traces (about 550 MB each, three at a time) live in a temporary directory on
/dev/shm when it has room, so that the figures are the programs' and cp's work and
not the disk's writeback; it is removed at the end.
"""
import argparse
import filecmp
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

COPIES_PER_ROUND = 3
TRACE_ROOM = 2 << 30  # bytes: two traces and a copy
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_CALIBRATION = os.path.join(ROOT, "examples", "stepcfg2.txt")
ONE_STEP_CALIBRATION = "2 1.0 1\n2 1.0 1\n"
BOARD_VARIABLES = ("BOARD_TRACE", "BOARD_PLOT", "BOARD_REPORT", "BOARD_FAST")
# The figures a report must have in common for the comparison to mean anything.
CORE_FIELDS = {"board_calls", "pulses", "direction_writes", "position", "extent", "wait_ms",
               "run_lines_on", "segments"}

# Small runs whose traces must match byte for byte: (name, calibration, answers).
TRACE_CASES = [
    ("order 5, delay 3", None, "5 0.75 3 Y\n"),
    ("order 6, 166.5 x 200 steps/mm, polarities 1 and 0", "333 2.0 1\n200 1.0 0\n",
     "6 0.75 1 Y\n"),
    ("declined", None, "5 0.75 0 n\n"),
]


class Disagreement(Exception):
    pass


class Workspace:
    """A temporary directory per calibration, with the answers as files."""

    def __init__(self, top):
        self.top = top

    def directory(self, name, calibration):
        path = os.path.join(self.top, name)
        os.makedirs(path, exist_ok=True)
        target = os.path.join(path, "stepcfg2.txt")
        if calibration is None:
            shutil.copyfile(SAMPLE_CALIBRATION, target)
        else:
            with open(target, "w") as f:
                f.write(calibration)
        return path


def board_environment(**settings):
    env = {k: v for k, v in os.environ.items() if k not in BOARD_VARIABLES}
    env["BOARD_FAST"] = "1"
    env.update(settings)
    return env


def run(program, cwd, answers, tag, trace=None):
    """Runs program once; returns (seconds, console text, report)."""
    answers_file = os.path.join(cwd, "answers.txt")
    with open(answers_file, "w") as f:
        f.write(answers)
    console_file = os.path.join(cwd, f"console-{tag}.txt")
    report_file = os.path.join(cwd, f"report-{tag}.json")
    settings = {"BOARD_REPORT": report_file}
    if trace is not None:
        settings["BOARD_TRACE"] = trace
    with open(answers_file, "rb") as stdin, open(console_file, "wb") as stdout:
        start = time.perf_counter()
        done = subprocess.run([program], cwd=cwd, stdin=stdin, stdout=stdout,
                              env=board_environment(**settings))
        seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise Disagreement(f"{program} ended with status {done.returncode} ({tag})")
    with open(console_file, "rb") as f:
        console = f.read()
    with open(report_file) as f:
        report = json.load(f)
    return seconds, console, report


def compare(what, fractrace, plain):
    """Console text and the report fields both programs write must be the same."""
    f_console, f_report = fractrace
    p_console, p_report = plain
    if f_console != p_console:
        raise Disagreement(f"{what}: the console texts differ")
    common = f_report.keys() & p_report.keys()
    if not CORE_FIELDS <= common:
        raise Disagreement(f"{what}: report fields missing: {sorted(CORE_FIELDS - common)}")
    for field in sorted(common):
        if f_report[field] != p_report[field]:
            raise Disagreement(f"{what}: report field {field}: fractrace {f_report[field]}, "
                               f"plain {p_report[field]}")


def count_lines(path):
    lines = 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 24):
            lines += chunk.count(b"\n")
    return lines


def check_traces(programs, workspace):
    for number, (name, calibration, answers) in enumerate(TRACE_CASES):
        cwd = workspace.directory(f"trace-case-{number}", calibration)
        outputs = {}
        traces = {}
        for label, program in programs.items():
            traces[label] = os.path.join(cwd, f"trace-{label}.txt")
            _, console, report = run(program, cwd, answers, label, traces[label])
            outputs[label] = (console, report)
        compare(name, outputs["fractrace"], outputs["plain"])
        if not filecmp.cmp(traces["fractrace"], traces["plain"], shallow=False):
            raise Disagreement(f"{name}: the traces differ")


def copy_seconds(source, target):
    start = time.perf_counter()
    subprocess.run(["cp", source, target], check=True)
    seconds = time.perf_counter() - start
    os.remove(target)
    return seconds


class Best:
    """Best time and the agreed outputs of one program on one piece of work."""

    def __init__(self):
        self.seconds = None
        self.outputs = None

    def add(self, what, seconds, console, report):
        if self.outputs is not None and self.outputs != (console, report):
            raise Disagreement(f"{what}: a repeated run gave other output")
        self.outputs = (console, report)
        self.seconds = seconds if self.seconds is None else min(self.seconds, seconds)


def measure(programs, workspace, runs):
    order12 = workspace.directory("order12", None)
    order20 = workspace.directory("order20", ONE_STEP_CALIBRATION)
    best = {key: Best() for key in
            ("a-fractrace", "a-plain", "b-fractrace", "b-plain", "trace-fractrace",
             "trace-plain")}
    copy_best = None
    traces = {label: os.path.join(order12, f"trace-{label}.txt") for label in programs}
    # Round 0 warms up and is not counted: on a virtual machine the first touch of
    # memory the size of a trace can cost more than the work measured.
    for attempt in range(runs + 1):
        if attempt == 1:
            for figure in best.values():
                figure.seconds = None
            copy_best = None
        for label, program in programs.items():
            best[f"a-{label}"].add(f"order 12, {label}",
                                   *run(program, order12, "12 0.75 0 Y\n", label))
            best[f"b-{label}"].add(f"order 20, {label}",
                                   *run(program, order20, "20 0.25 0 Y\n", label))
        for label, program in programs.items():
            best[f"trace-{label}"].add(f"order 12 traced, {label}",
                                       *run(program, order12, "12 0.75 0 Y\n", label,
                                            traces[label]))
        # The copy is short and its time the most scattered: three per round.
        for _ in range(COPIES_PER_ROUND):
            seconds = copy_seconds(traces["fractrace"], os.path.join(order12, "trace-copy.txt"))
            copy_best = seconds if copy_best is None else min(copy_best, seconds)
        print(f"round {attempt} of {runs} done" if attempt else "warm-up done", flush=True)

    compare("order 12", best["a-fractrace"].outputs, best["a-plain"].outputs)
    compare("order 20", best["b-fractrace"].outputs, best["b-plain"].outputs)
    compare("order 12 traced", best["trace-fractrace"].outputs, best["trace-plain"].outputs)
    compare("order 12 with and without trace", best["trace-fractrace"].outputs,
            best["a-fractrace"].outputs)
    lines = count_lines(traces["fractrace"])
    if not filecmp.cmp(traces["fractrace"], traces["plain"], shallow=False):
        raise Disagreement("order 12: the traces differ")
    return best, copy_best, lines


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
            f"compiler {build}")


def millions(count):
    return f"{count / 1e6:.1f} M"


def report_table(best, copy_seconds, lines):
    a_report = best["a-fractrace"].outputs[1]
    b_report = best["b-fractrace"].outputs[1]
    pulses = sum(a_report["pulses"].values())
    iterations = 2 ** 25 - 1
    a_f, a_p = best["a-fractrace"].seconds, best["a-plain"].seconds
    b_f, b_p = best["b-fractrace"].seconds, best["b-plain"].seconds
    print()
    print("| work | fractrace | plain | ratio |")
    print("|---|---|---|---|")
    print(f"| order 12, 200 steps/mm, c = 0.75 ({millions(pulses)} pulses, "
          f"{millions(a_report['board_calls'])} board calls, {millions(2 * pulses)} waits) | "
          f"{a_f:.3f} s | {a_p:.3f} s | "
          f"{a_p / a_f:.2f} |")
    print(f"| order 20 of one-step moves ({millions(iterations)} iterations, no pulse) | "
          f"{iterations / b_f / 1e6:.1f} M iterations/s | {iterations / b_p / 1e6:.1f} M "
          f"iterations/s | {b_p / b_f:.2f} |")
    copy_per_line = copy_seconds / lines * 1e9
    print()
    print(f"Trace of the order-12 run: {millions(lines)} lines; copying it (cp): "
          f"{copy_seconds:.3f} s, {copy_per_line:.2f} ns a line")
    print()
    print("| trace | with trace | without | extra per line | copy per line | ratio (target <= 2) |")
    print("|---|---|---|---|---|---|")
    for label in ("fractrace", "plain"):
        traced, bare = best[f"trace-{label}"].seconds, best[f"a-{label}"].seconds
        per_line = (traced - bare) / lines * 1e9
        print(f"| {label} | {traced:.3f} s | {bare:.3f} s | {per_line:.2f} ns | "
              f"{copy_per_line:.2f} ns | {per_line / copy_per_line:.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("fractrace")
    parser.add_argument("plain")
    parser.add_argument("--runs", type=int, default=3, help="runs of each, the best counts")
    parser.add_argument("--build", help="compiler and build type, for the machine line")
    args = parser.parse_args()
    programs = {"fractrace": os.path.abspath(args.fractrace),
                "plain": os.path.abspath(args.plain)}

    print(f"machine: {machine(args.build)}")
    print(f"fractrace: {programs['fractrace']}\nplain:     {programs['plain']}")
    print(f"best of {max(args.runs, 1)}, interleaved, BOARD_FAST=1", flush=True)
    parent = temporary_parent()
    print(f"files in {parent or tempfile.gettempdir()}", flush=True)
    with tempfile.TemporaryDirectory(prefix="speed_ratio.", dir=parent) as top:
        workspace = Workspace(top)
        try:
            check_traces(programs, workspace)
            best, copy_seconds, lines = measure(programs, workspace, max(args.runs, 1))
        except Disagreement as fault:
            print(f"\nOUTPUTS DISAGREE: {fault}; the comparison is void.", file=sys.stderr)
            return 1
    report_table(best, copy_seconds, lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
