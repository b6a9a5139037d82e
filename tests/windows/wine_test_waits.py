"""The Windows wait's two ways to sleep to a deadline, under wine: the
high-resolution waitable timer and the fallback of whole timer ticks and
yields. Each paces a run of waits and must end none of them before its
deadline. How long the runs took is printed for reading only: wine's timing is
not Windows', and no test judges time."""

import os
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import PATIENCE  # noqa: E402

# Built beside the programs' build folder (tests/windows/wait_check/).
BIN_DIR = os.environ.get("E2E_BIN_DIR", "")
WAIT_CHECK = os.path.join(os.path.dirname(BIN_DIR), "wait_check", "wait_check.exe")
RUNNER = shlex.split(os.environ.get("E2E_RUNNER", ""))


@unittest.skipUnless(os.path.exists(WAIT_CHECK), "this build has no wait_check.exe")
class PacedWaitsUnderWine(unittest.TestCase):
    def test_no_wait_ends_before_its_deadline_either_way(self):
        for way in ("timer", "ticks"):
            for ms in (1, 3):
                with self.subTest(way=way, ms=ms):
                    done = subprocess.run(RUNNER + [WAIT_CHECK, way, "200", str(ms)],
                                          stdin=subprocess.DEVNULL, capture_output=True,
                                          text=True, timeout=PATIENCE)
                    print(done.stdout.strip(), file=sys.stderr)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                    self.assertIn(f"200 waits of {ms} ms, 0 early", done.stdout)


if __name__ == "__main__":
    unittest.main()
