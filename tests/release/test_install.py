"""Installs the built programs into a scratch prefix, as `cmake --install`
does for a user, and plots from the installed sample calibration with the
installed fractrace, the way the README's Installing section shows it.

INSTALL_BUILD_DIR names the build tree to install from; CMAKE_COMMAND the
cmake to install with.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOC = os.path.join("share", "doc", "fractrace-jogpad")
LAYOUT = {
    # installed file: where it comes from in the source tree (None: a built program)
    os.path.join("bin", "fractrace"): None,
    os.path.join("bin", "jogpad"): None,
    os.path.join(DOC, "README.md"): "README.md",
    os.path.join(DOC, "stepcfg2.txt"): os.path.join("examples", "stepcfg2.txt"),
}
# An order-5 run: its last iteration line and the closing line.
FIRST_PLOT_INPUT = b"5 0.75 0 Y\n"
FIRST_PLOT_END = "\n    1024\n\n     0.00000\n"


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="install-test-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        cmake = os.environ.get("CMAKE_COMMAND", "cmake")
        build = os.environ["INSTALL_BUILD_DIR"]
        done = subprocess.run([cmake, "--install", build, "--prefix", cls.prefix],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_layout_is_the_two_programs_the_readme_and_the_sample(self):
        installed = set()
        for folder, _, files in os.walk(self.prefix):
            installed |= {os.path.relpath(os.path.join(folder, f), self.prefix) for f in files}
        self.assertEqual(installed, set(LAYOUT))
        for path, source in LAYOUT.items():
            with self.subTest(path):
                full = os.path.join(self.prefix, path)
                if source is None:
                    self.assertTrue(os.access(full, os.X_OK), "not executable")
                else:
                    with open(full, "rb") as got, open(os.path.join(SOURCE, source), "rb") as want:
                        self.assertEqual(got.read(), want.read())

    def test_installed_fractrace_plots_from_the_installed_sample(self):
        work = os.path.join(self.scratch, "plots")
        os.makedirs(work)
        shutil.copy(os.path.join(self.prefix, DOC, "stepcfg2.txt"), work)
        env = {k: v for k, v in os.environ.items() if not k.startswith("BOARD_")}
        done = subprocess.run([os.path.join(self.prefix, "bin", "fractrace")], cwd=work,
                              input=FIRST_PLOT_INPUT, capture_output=True, env=env, timeout=120)
        console = done.stdout.decode("latin-1")
        self.assertEqual(done.returncode, 0, console + done.stderr.decode("latin-1"))
        self.assertIn("stepsx mmx dirx:        200     1.000   1\n", console)
        self.assertTrue(console.endswith(FIRST_PLOT_END), console[-200:])


if __name__ == "__main__":
    unittest.main()
