"""Runs what the README and the manual pages show, against the built programs,
so that none of it can drift from what the programs do.

- Every ```text block of the README is an example of output and carries, on
  the line before it, `<!-- output of: COMMAND -->`: COMMAND runs under sh in
  a folder /home/me/plots holding the sample calibration (HOME is /home/me),
  with the programs on the PATH, and its standard output must be the block,
  byte for byte. The scratch folder's real path reads /home/me, the source
  tree's /home/me/fractrace-jogpad.
- Every README command that starts one of the programs (and builds nothing)
  runs in a scratch copy of the clone's layout, the built programs in place of
  build/programs/bin, an install tree in ~/.local, /tmp/ made a scratch
  folder, and the first plot's answers on standard input; it must end as the
  program does, and what it writes must be there. jogpad runs with no terminal
  there, so it must say so and end.
- The manual pages' examples run the same way, /usr standing for the install
  tree; the plan fractrace.1 shows is what fractrace prints for its run.
- What the README, the reference, the manual pages and --help say of
  BOARD_FAST is what the programs read: the yes and the no words they name
  when given a value that is neither.

E2E_BIN_DIR names the built programs, INSTALL_BUILD_DIR the build tree to
install, CMAKE_COMMAND the cmake to install with. Linux and macOS only.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ANSWERS = b"5 0.75 0 Y\n"
EXAMPLE = re.compile(r"^(?:<!-- output of: (.*?) -->\n)?```text\n(.*?)^```", re.M | re.S)
PROGRAM = re.compile(r"(?:build/\w+/bin|~/\.local/bin)/(fractrace|jogpad)\b")
RUN_TIMEOUT_S = 120
# fractrace's plan of a run, two lines on standard error before the go-ahead.
PLAN = re.compile(r"^(?:Drawing|Run): [^\n]*\n", re.M)
# What jogpad says when it has no terminal to read keys from.
NO_CONSOLE = b"No console to read keys from. Program terminated."


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def examples(markdown):
    """(command or None, expected output) for every ```text block."""
    return EXAMPLE.findall(markdown)


def sh_lines(markdown):
    lines = []
    for block in re.findall(r"^```sh\n(.*?)^```", markdown, re.M | re.S):
        lines += [l.strip() for l in block.replace("\\\n", " ").splitlines()
                  if l.strip() and not l.lstrip().startswith("#")]
    return lines


def man_examples(page):
    """The command lines between .EX and .EE of the EXAMPLES section, with
    roff's escapes undone."""
    section = read(page).split(".SH EXAMPLES\n", 1)[1].split("\n.SH ", 1)[0]
    lines = []
    for block in re.findall(r"^\.EX\n(.*?)^\.EE", section, re.M | re.S):
        lines += [l.replace("\\-", "-") for l in block.splitlines()]
    return lines


class Scratch:
    """A home folder /home/me with a plots folder holding the sample, a clone's
    layout (examples/ and build/programs/bin) and an install tree in ~/.local."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.home = os.path.join(self.root, "home", "me")
        self.plots = os.path.join(self.home, "plots")
        self.clone = os.path.join(self.home, "fractrace-jogpad")
        self.tmp = os.path.join(self.root, "tmp")
        for folder in (self.plots, os.path.join(self.clone, "examples"),
                       os.path.join(self.clone, "build", "programs"), self.tmp):
            os.makedirs(folder)
        sample = os.path.join(SOURCE, "examples", "stepcfg2.txt")
        shutil.copy(sample, self.plots)
        shutil.copy(sample, os.path.join(self.clone, "examples"))
        os.symlink(os.path.realpath(os.environ["E2E_BIN_DIR"]),
                   os.path.join(self.clone, "build", "programs", "bin"))
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("BOARD_")}
        self.env.update(HOME=self.home, LC_ALL="C",
                        PATH=os.environ["E2E_BIN_DIR"] + os.pathsep + os.environ["PATH"])

    def install(self):
        prefix = os.path.join(self.home, ".local")
        done = subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "--install",
                               os.environ["INSTALL_BUILD_DIR"], "--prefix", prefix],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        return prefix

    def run(self, command, cwd, stdin=b""):
        # A session of its own: jogpad finds no terminal rather than the test's.
        return subprocess.run(["sh", "-c", command], cwd=cwd, env=self.env, input=stdin,
                              capture_output=True, timeout=RUN_TIMEOUT_S, start_new_session=True)

    def shown(self, text):
        """Output as the README shows it: the scratch paths as /home/me."""
        return text.replace(SOURCE, "/home/me/fractrace-jogpad").replace(self.root, "")


class ReadmeOutput(unittest.TestCase):
    def test_every_example_of_output_is_what_its_command_prints(self):
        found = examples(read("README.md"))
        self.assertTrue(found, "the README shows no output")
        for command, expected in found:
            with self.subTest(command=command or expected[:60]):
                self.assertTrue(command, "no <!-- output of: COMMAND --> before the block")
                with tempfile.TemporaryDirectory() as root:
                    scratch = Scratch(root)
                    done = scratch.run(command, scratch.plots)
                    self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
                    self.assertEqual(scratch.shown(done.stdout.decode("latin-1")), expected)


def program_commands(lines):
    return [l for l in lines if PROGRAM.search(l) and not re.search(r"\b(cmake|apt-get)\b", l)]


class CommandsRun(unittest.TestCase):
    def check(self, command, clone_relative=True):
        with tempfile.TemporaryDirectory() as root:
            scratch = Scratch(root)
            scratch.install()
            local = command.replace("/tmp/", scratch.tmp + "/")
            done = scratch.run(local, scratch.clone if clone_relative else scratch.plots, ANSWERS)
            errors = done.stderr.decode(errors="replace")
            if PROGRAM.search(command)[1] == "jogpad" or command.endswith("jogpad"):
                self.assertEqual(done.returncode, 1, errors)
                self.assertIn(NO_CONSOLE, done.stdout)
                return
            self.assertEqual((done.returncode, PLAN.sub("", errors)), (0, ""))
            self.assertEqual(len(PLAN.findall(errors)), 2, errors)
            self.assertTrue(done.stdout.endswith(b"    1024\n\n     0.00000\n"), done.stdout[-200:])
            for written in re.findall(r"=/tmp/(\S+)", command):
                self.assertGreater(os.path.getsize(os.path.join(scratch.tmp, written)), 0, written)

    def test_readme_commands_that_start_a_program(self):
        commands = program_commands(sh_lines(read("README.md")))
        self.assertTrue(commands)
        for command in commands:
            with self.subTest(command):
                self.check(command)


class ManualPageExamples(unittest.TestCase):
    def test_examples_run_against_the_installed_tree(self):
        for page in ("docs/man/fractrace.1", "docs/man/jogpad.1"):
            with self.subTest(page), tempfile.TemporaryDirectory() as root:
                scratch = Scratch(root)
                prefix = scratch.install()
                scratch.env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"]
                lines = man_examples(page)
                self.assertTrue(lines)
                # One example's lines run in one shell, one after the other.
                script = "\n".join(l.replace("/usr/", prefix + "/") for l in lines)
                done = scratch.run(script, scratch.home, ANSWERS)
                errors = done.stderr.decode(errors="replace")
                if page.endswith("jogpad.1"):
                    self.assertEqual(done.returncode, 1, errors)
                    self.assertIn(NO_CONSOLE, done.stdout)
                else:
                    self.assertEqual((done.returncode, PLAN.sub("", errors)), (0, ""))
                    self.assertTrue(PLAN.search(errors), errors)
                    self.assertTrue(done.stdout.endswith(b"     0.00000\n"), done.stdout[-200:])


def plain(text):
    """Text without Markdown's backticks and roff's requests and escapes, its
    blanks made single."""
    text = re.sub(r"^\.\w+ ?", "", text.replace("`", ""), flags=re.M)
    return " ".join(text.replace("\\-", "-").split())


def listed(words, last):
    """"1, yes, true or on": the words as the pages list them."""
    return ", ".join(words[:-1]) + f" {last} " + words[-1]


class FastWaitsAsTheProgramsReadThem(unittest.TestCase):
    def words(self, name):
        """(yes words, no words) as `name` names them for a value that is neither."""
        with tempfile.TemporaryDirectory() as root:
            scratch = Scratch(root)
            scratch.env["BOARD_FAST"] = "maybe"
            done = scratch.run(name, scratch.plots, b"5 0.75 0 n\n")
        said = re.search(r"BOARD_FAST=maybe is neither a yes \(([^)]*)\) nor a no \(([^)]*)\); "
                         r"the waits are slept\.", done.stderr.decode())
        self.assertIsNotNone(said, done.stderr)
        return said[1].split(", "), said[2].split(", ")

    def test_the_pages_name_the_words_the_programs_read(self):
        yes, no = self.words("fractrace")
        self.assertEqual(self.words("jogpad"), (yes, no))
        pages = ["README.md", "docs/REFERENCE.md", "docs/man/fractrace.1", "docs/man/jogpad.1"]
        for page in pages:
            with self.subTest(page):
                text = plain(read(page))
                self.assertIn(listed(yes, "or"), text)
                self.assertIn(listed(no, "or"), text)
                self.assertNotIn("anything but 0", text)
        for name in ("fractrace", "jogpad"):
            with self.subTest(name + " --help"):
                shown = subprocess.run([os.path.join(os.environ["E2E_BIN_DIR"], name), "--help"],
                                       capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
                value = re.search(r"BOARD_FAST=(\S+)", shown.stdout)[1]
                self.assertIn(value.lower(), yes)


class ManualPagePlan(unittest.TestCase):
    def test_the_plan_shown_is_what_the_program_says_for_it(self):
        """The plan fractrace.1 shows is that of an order-5 run at c 0.75 and a
        delay of 1 ms with the sample calibration."""
        section = read("docs/man/fractrace.1").split(".SH PLAN AND PROGRESS\n", 1)[1]
        shown = re.search(r"^\.EX\n(.*?)^\.EE", section, re.M | re.S)[1]
        shown = shown.replace("\\-", "-").replace("\\(aq", "'")
        with tempfile.TemporaryDirectory() as root:
            scratch = Scratch(root)
            done = scratch.run("fractrace 2>&1 >/dev/null", scratch.plots, b"5 0.75 1 n\n")
        self.assertEqual(done.stdout.decode(), shown)


if __name__ == "__main__":
    unittest.main()
