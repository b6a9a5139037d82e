"""The bytes of whole plotter runs, pinned: for a table of calibrations and
answers, the console text, the exit status and the SHA-256 of the trace, the
report and the plot must be those stored in digests.json, which were made by
the build before the pulse loop was last reworked. A change meant only to make
the programs faster must leave every one of them as it is.

python3 test_digests.py --write  (with E2E_BIN_DIR set) rewrites digests.json
from the build: only for a change of output that is meant, and said so.
"""

import hashlib
import json
import os
import sys
import unittest

from harness import CALIBRATION, RECORDS, board_env, fresh_folder, run_in

DIGESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "digests.json")

# name: (stepcfg2.txt, typed answers, whether waits are counted as BOARD_FAST
# asks). Steps per mm whole and fractional, both polarities, fine and coarse
# moves, delays 0 and above. One row a run: rows of one shape on purpose.
CASES = {
    "200/1 both +, c 0.75, order 7": ("200 1.0 1\n200 1.0 1\n", "7 0.75 0 Y\n", True),
    "200/1 both -, c 0.75, order 4, delay 3": ("200 1.0 0\n200 1.0 0\n", "4 0.75 3 Y\n", True),
    # 166.5 steps/mm: the quarter step left along X is absorbed by the next X move.
    "333/2 x 200/1, +/-, order 6, delay 1": ("333 2.0 1\n200 1.0 0\n", "6 0.75 1 Y\n", True),
    # 100 steps per 3 mm is no binary fraction: leftovers on both axes all along.
    "100/3 both, -/+, c 0.75, order 6": ("100 3.0 0\n100 3.0 1\n", "6 0.75 0 Y\n", True),
    "100/3 x 333/2, c 2.5, order 3, delay 2": ("100 3.0 1\n333 2.0 1\n", "3 2.5 2 Y\n", True),
    "200/1, fine c 0.01, order 8": ("200 1.0 1\n200 1.0 0\n", "8 0.01 0 Y\n", True),
    "333/2 x 100/3, fine c 0.05, order 7": ("333 2.0 0\n100 3.0 0\n", "7 0.05 0 Y\n", True),
    # Moves of one step: no pulse at all, only direction writes.
    "2/1 one-step moves, c 0.25, order 8": ("2 1.0 1\n2 1.0 1\n", "8 0.25 0 Y\n", True),
    "200/1 coarse c 50, order 0, delay 4": ("200 1.0 1\n200 1.0 0\n", "0 50 4 Y\n", True),
    "200/1, negative c, order 3": ("200 1.0 1\n200 1.0 1\n", "3 -0.75 0 Y\n", True),
    # Slept waits: the delay is really waited, 28 pulses of 2 ms.
    "4/1, slept delay 1, order -1": ("4 1.0 1\n4 1.0 0\n", "-1 0.75 1 Y\n", False),
    "200/1, order -5, no iteration": ("200 1.0 1\n200 1.0 1\n", "-5 0.75 0 Y\n", True),
    "200/1, declined": ("200 1.0 1\n200 1.0 1\n", "5 0.75 0 n\n", True),
}


def sha256(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def outcome(calibration, answers, fast):
    """What one run leaves: console text, exit status, and each record's digest."""
    with fresh_folder({CALIBRATION: calibration.encode()}) as work:
        targets = {record: os.path.join(work, f"{record}.out") for record in RECORDS}
        done = run_in(work, "fractrace", answers.encode(), board_env(targets, fast))
        result = {"console": done.console, "status": done.status}
        for record, target in targets.items():
            result[record] = sha256(target)
        return result


class StoredDigests(unittest.TestCase):
    def test_every_case_as_stored(self):
        with open(DIGESTS) as f:
            stored = json.load(f)
        self.assertEqual(sorted(stored), sorted(CASES), "digests.json and CASES name other runs")
        for name, (calibration, answers, fast) in CASES.items():
            with self.subTest(name):
                result = outcome(calibration, answers, fast)
                self.assertTrue(all(result[r] for r in RECORDS), f"{name}: a record is missing")
                for what in ("status", "console", *RECORDS):
                    self.assertEqual(result[what], stored[name][what], f"{name}: the {what}")


def write_digests():
    table = {name: outcome(*case) for name, case in CASES.items()}
    with open(DIGESTS, "w") as f:
        json.dump(table, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    if sys.argv[1:] == ["--write"]:
        write_digests()
    else:
        unittest.main()
