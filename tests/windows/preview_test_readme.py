"""The README's walk from the Windows zip to a preview, run as written under
wine: its ```bat block, typed into cmd in a folder laid out as the zip is
(stepcfg2.txt, and preview\\fractrace.exe), must leave the plot and the report
the README promises, the plot a whole picture of the run."""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import SAMPLE, SOURCE, fresh_folder  # noqa: E402

PREVIEW = os.environ.get("E2E_SIMULATED_BOARD") == "1" and bool(os.environ.get("E2E_RUNNER"))
PATIENCE = 300  # seconds; wine under emulation starts slowly


def readme_bat_block():
    with open(os.path.join(SOURCE, "README.md")) as f:
        blocks = re.findall(r"^```bat\n(.*?)^```", f.read(), re.M | re.S)
    return blocks


@unittest.skipUnless(PREVIEW, "needs the Windows preview programs under wine "
                     "(tests/windows/check_windows_builds.py runs them)")
class ReadmeWalk(unittest.TestCase):
    def test_the_readme_commands_make_the_preview(self):
        blocks = readme_bat_block()
        self.assertEqual(len(blocks), 1, "one ```bat block in the README")
        runner = os.environ["E2E_RUNNER"].split()
        with fresh_folder({"stepcfg2.txt": SAMPLE}) as unpacked:
            os.mkdir(os.path.join(unpacked, "preview"))
            shutil.copy(os.path.join(os.environ["E2E_BIN_DIR"], "fractrace.exe"),
                        os.path.join(unpacked, "preview"))
            with open(os.path.join(unpacked, "walk.bat"), "w", newline="\r\n") as f:
                f.write("@echo off\n" + blocks[0])
            env = {k: v for k, v in os.environ.items() if not k.startswith("BOARD_")}
            done = subprocess.run(runner + ["cmd", "/c", "walk.bat"], cwd=unpacked, env=env,
                                  input=b"5\n0.75\n0\nY\n", capture_output=True,
                                  timeout=PATIENCE)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(os.path.join(unpacked, "report.json")) as f:
                self.assertIs(json.load(f)["interrupted"], False)
            with open(os.path.join(unpacked, "plot.svg"), "rb") as f:
                plot = f.read()
            self.assertTrue(plot.startswith(b"<?xml"))
            self.assertTrue(plot.rstrip().endswith(b"</svg>"))


if __name__ == "__main__":
    unittest.main()
