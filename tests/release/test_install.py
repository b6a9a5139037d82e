"""Installs the built programs into a scratch prefix, as `cmake --install`
does for a user, and plots from the installed sample calibration with the
installed fractrace, the way the README's Installing section shows it; the
installed manual pages must render without a warning, and every link of the
installed README must lead to an installed file.

INSTALL_BUILD_DIR names the build tree to install from; CMAKE_COMMAND the
cmake to install with.
"""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

from doc_links import dead_links

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOC = os.path.join("share", "doc", "fractrace-jogpad")
MAN = os.path.join("share", "man", "man1")
LAYOUT = {
    # installed file: where it comes from in the source tree (None: a built program;
    # a .gz is the source file compressed)
    os.path.join("bin", "fractrace"): None,
    os.path.join("bin", "jogpad"): None,
    os.path.join(DOC, "README.md"): "README.md",
    os.path.join(DOC, "stepcfg2.txt"): os.path.join("examples", "stepcfg2.txt"),
    os.path.join(DOC, "copyright"): os.path.join("cmake", "debian", "copyright"),
    os.path.join(DOC, "changelog.gz"): os.path.join("cmake", "debian", "changelog"),
    os.path.join(DOC, "docs", "ARCHITECTURE.md"): os.path.join("docs", "ARCHITECTURE.md"),
    os.path.join(DOC, "docs", "BENCHMARKS.md"): os.path.join("docs", "BENCHMARKS.md"),
    os.path.join(DOC, "docs", "DEVELOPING.md"): os.path.join("docs", "DEVELOPING.md"),
    os.path.join(DOC, "docs", "REFERENCE.md"): os.path.join("docs", "REFERENCE.md"),
    os.path.join(DOC, "docs", "preview-dragon-order10.png"):
        os.path.join("docs", "preview-dragon-order10.png"),
    os.path.join(MAN, "fractrace.1.gz"): os.path.join("docs", "man", "fractrace.1"),
    os.path.join(MAN, "jogpad.1.gz"): os.path.join("docs", "man", "jogpad.1"),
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
                    opener = gzip.open if path.endswith(".gz") else open
                    with opener(full, "rb") as got, open(os.path.join(SOURCE, source), "rb") as want:
                        self.assertEqual(got.read(), want.read())

    def test_installed_readme_links_only_to_installed_files(self):
        self.assertEqual(dead_links(os.path.join(self.prefix, DOC, "README.md")), [])

    def test_compressed_files_carry_no_name_or_time(self):
        # gzip -n: the same bytes from every build, as Debian wants them.
        for path in LAYOUT:
            if path.endswith(".gz"):
                with self.subTest(path), open(os.path.join(self.prefix, path), "rb") as f:
                    header = f.read(10)
                    self.assertEqual(header[:3], b"\x1f\x8b\x08")
                    self.assertEqual(header[3] & 0x08, 0, "a file name is stored")
                    self.assertEqual(header[4:8], b"\0\0\0\0", "a time is stored")

    @unittest.skipIf(shutil.which("man") is None, "man is not installed (Debian package man-db)")
    def test_manual_pages_render_without_warnings(self):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        for name in ("fractrace", "jogpad"):
            with self.subTest(name):
                page = os.path.join(self.prefix, MAN, name + ".1.gz")
                # Every warning groff has (-ww), more than lintian looks for.
                done = subprocess.run(["man", "--warnings=w", "-E", "UTF-8", "-l", page],
                                      capture_output=True, text=True, env=env, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertIn(name.upper() + "(1)", done.stdout)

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

    def test_installed_fractrace_names_the_installed_sample(self):
        work = os.path.join(self.scratch, "empty")
        os.makedirs(work)
        done = subprocess.run([os.path.join(self.prefix, "bin", "fractrace")], cwd=work,
                              input=FIRST_PLOT_INPUT, capture_output=True, timeout=120)
        sample = os.path.join(os.path.realpath(self.prefix), DOC, "stepcfg2.txt")
        self.assertEqual(done.stdout, b"File stepcfg2.txt not found.\n")
        self.assertEqual(done.stderr.decode(), f"Looked for stepcfg2.txt in {os.path.realpath(work)}; "
                                               f"a sample calibration is {sample}.\n")


if __name__ == "__main__":
    unittest.main()
