#!/usr/bin/env python3
"""Peak memory of whole fractrace runs on the simulated board, on a path that turns.

Usage: peak_memory.py PATH/TO/fractrace [--steps-per-mm N] [ORDER ...]
       (default: the sample calibration's 200 steps/mm, orders 10 and 16)

Every run uses c = 0.75 mm, a delay of 0 and BOARD_FAST=1, without a trace, once
with the report alone and once with the report and the SVG plot. Every move is
then 2 * c * N steps, emitted as that many pulses less two, and the pen follows
each turn of the dragon: 2^(n+3) straight segments at order n, all of them in
the plot. Prints the maximum resident set of each run and exits 1 when it grows
with the order by more than 1 MiB: neither the path nor the picture is kept in
memory. A coarser calibration (--steps-per-mm 4) reaches orders 20 and 22 in
seconds; the sample one takes about 8 s at order 20.

The run is started by /usr/bin/time (Debian package time): a child forked from this
Python process would count Python's own pages in its peak.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

GROWTH_LIMIT_KIB = 1024


def peak_rss_kib(program, steps_per_mm, order, plot):
    """Runs one order; returns the peak RSS in KiB, the seconds taken, the
    report and the plot's size in bytes (0 without a plot)."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "stepcfg2.txt"), "w") as f:
            f.write(f"{steps_per_mm} 1.0 1\n{steps_per_mm} 1.0 1\n")
        env = {k: v for k, v in os.environ.items() if k != "BOARD_TRACE"}
        env.update(BOARD_FAST="1", BOARD_REPORT="run.json", BOARD_PLOT="run.svg" if plot else "")
        peak = os.path.join(work, "peak.txt")
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak, program], cwd=work,
                              env=env, input=f"{order} 0.75 0 Y\n".encode(),
                              stdout=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        if done.returncode != 0:
            sys.exit(f"fractrace order {order} ended with status {done.returncode}")
        with open(peak) as f:
            rss = int(f.read().split()[-1])
        with open(os.path.join(work, "run.json")) as f:
            report = json.load(f)
        size = os.path.getsize(os.path.join(work, "run.svg")) if plot else 0
        return rss, seconds, report, size


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("orders", nargs="*", type=int, default=[10, 16])
    parser.add_argument("--steps-per-mm", type=int, default=200)
    args = parser.parse_intermixed_args()
    program = os.path.abspath(args.program)
    print(f"{args.steps_per_mm} steps/mm, c = 0.75 mm, delay 0, BOARD_FAST=1, report on")
    results = []
    for order in args.orders:
        for plot in (False, True):
            rss, seconds, report, size = peak_rss_kib(program, args.steps_per_mm, order, plot)
            pulses = sum(report["pulses"].values())
            shown = f"plot {size / 1e6:7.1f} MB" if plot else "no plot        "
            print(f"order {order:3d}, {shown}: {pulses:11d} pulses, "
                  f"{report['segments']:9d} segments, peak RSS {rss:6d} KiB, {seconds:7.2f} s")
            results.append(rss)
    growth = max(results) - min(results)
    print(f"growth across orders: {growth} KiB")
    if growth > GROWTH_LIMIT_KIB:
        sys.exit(f"peak memory grows with the order by {growth} KiB")


if __name__ == "__main__":
    main()
