#!/usr/bin/env python3
"""How close a slept run of fractrace keeps to the time of its waits.

Usage: paced_run.py FRACTRACE PLAIN_PACER [--runs N] [--short]

Runs fractrace on the simulated board with its waits slept (no BOARD_FAST), at
delay 1 ms, with the sample calibration: order 2 with c = 0.6 mm is 14,990
pulses, 29,980 waits, a run of about 30 s (--short: order -2, 1.4 s, for CI).
Each run is reported as wall time over the time of its waits (wait_ms of the
board's report): 1.0 is a machine that pulses exactly at the rate asked.

Beside it, the yardstick PLAIN_PACER (plain_pacer.cpp) makes the same number
of waits to deadlines by the same rule and nothing else: what it loses, the
machine's clock and scheduler lose, not fractrace.

Each is run plain, and once more stopped with SIGSTOP for 2 s a third of the
way in and resumed with SIGCONT; the stopped time is left out of the wall time
of that run. A pacer that made up a stall at once would show a ratio below 1
there (a burst of short pulses, which a stepper would lose); one that catches
up at most half a wait stays at 1 or above.

The load average (os.getloadavg) is given before each run. Timings decide no
exit status: the figures are for reading.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_CALIBRATION = os.path.join(ROOT, "examples", "stepcfg2.txt")
DELAY_MS = 1
LONG = b"2 0.6 1 Y\n"
SHORT = b"-2 0.6 1 Y\n"
STALL_S = 2.0


def timed(command, folder, stdin_data, env, stall):
    """Runs command; returns (wall seconds without the stopped time, stopped seconds)."""
    with open(os.path.join(folder, "answers.txt"), "wb") as f:
        f.write(stdin_data)
    with open(os.path.join(folder, "answers.txt"), "rb") as stdin:
        start = time.monotonic()
        child = subprocess.Popen(command, cwd=folder, env=env, stdin=stdin,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    stopped = 0.0
    if stall is not None:
        time.sleep(stall)
        stop_at = time.monotonic()
        child.send_signal(signal.SIGSTOP)
        time.sleep(STALL_S)
        child.send_signal(signal.SIGCONT)
        stopped = time.monotonic() - stop_at
    errors = child.stderr.read()
    child.wait()
    wall = time.monotonic() - start
    if child.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], child.returncode, errors.decode()))
    return wall - stopped, stopped


def fractrace_run(fractrace, folder, answers, stall):
    env = dict(os.environ, BOARD_REPORT="report.json", BOARD_TRACE="", BOARD_PLOT="",
               BOARD_FAST="")
    wall, stopped = timed([fractrace], folder, answers, env, stall)
    with open(os.path.join(folder, "report.json")) as f:
        wait_ms = json.load(f)["wait_ms"]
    return wall, stopped, wait_ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fractrace")
    parser.add_argument("plain_pacer")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--short", action="store_true")
    args = parser.parse_args()
    answers = SHORT if args.short else LONG
    # In memory where there is room: the report's sync is the disk's time, not the run's.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    folder = tempfile.mkdtemp(prefix="paced_run.", dir=shm)
    try:
        shutil.copy(SAMPLE_CALIBRATION, os.path.join(folder, "stepcfg2.txt"))
        fractrace = os.path.abspath(args.fractrace)
        plain_pacer = os.path.abspath(args.plain_pacer)
        # One untimed run tells the waits' time, and so the stall's moment.
        _, _, wait_ms = fractrace_run(fractrace, folder, answers, None)
        count = wait_ms // DELAY_MS
        print("slept run at delay %d ms: %d waits, %.1f s of waits; stall %.0f s a third in"
              % (DELAY_MS, count, wait_ms / 1000, STALL_S))
        print("%-4s %-10s %-7s %-10s %-10s %s" % ("run", "load", "stall", "fractrace",
                                                   "yardstick", "difference"))
        for run in range(1, args.runs + 1):
            for stall in (None, wait_ms / 3000):
                load = "%.2f" % os.getloadavg()[0]
                wall, _, waited = fractrace_run(fractrace, folder, answers, stall)
                ours = wall * 1000 / waited
                plain_wall, _ = timed([plain_pacer, str(count), str(DELAY_MS)], folder,
                                      b"", dict(os.environ), stall)
                plain = plain_wall * 1000 / (count * DELAY_MS)
                print("%-4d %-10s %-7s %-10.4f %-10.4f %+.4f" % (
                    run, load, "2 s" if stall else "none", ours, plain, ours - plain), flush=True)
        print("(wall - stopped time) / wait_ms; yardstick: plain_pacer, the same waits alone")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
