"""Keeps README.md's and docs/'s shell commands in step with the build: every
preset, target and repository path their ```sh blocks name must exist, no
command may leave the user's shell in another folder (a bare `cd`), and CI
must run the README's test command as written. Every link of the README, and
of the pages it reaches, must lead somewhere. The two set-up commands are run
against stand-ins for id, sudo, dpkg-query, apt-get and cmake: as root, as a
user whose sudo is granted, refused or missing, with none, some or all of
their packages there; they must install only what is missing (and call no
sudo when nothing is), or say in one line what to run as root and build
nothing.

Commands are read with a small shell reader: `&&`, `||`, `;` and `|` separate
commands, `( … )` is a subshell whose `cd` ends with it, and `$( … )` is
skipped (it cannot move the shell).
"""

import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from doc_links import dead_links

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SEPARATORS = {"&&", "||", ";", "|", "&"}
# cmake's own targets, there in every build tree.
BUILTIN_TARGETS = {"all", "clean", "help", "install", "test"}
PRESET_KINDS = {"--workflow": "workflowPresets", "--build": "buildPresets"}
# Words that start a command without being it.
PREFIXES = {"sudo", "time", "if", "then", "elif", "else", "fi", "!", "while", "until", "do", "done"}


class Build:
    """What the build defines: presets by kind, targets, executables, and the
    build folders of the configure presets."""

    def __init__(self, source):
        with open(os.path.join(source, "CMakePresets.json")) as f:
            presets = json.load(f)
        self.presets = {kind: {p["name"] for p in presets.get(kind, [])}
                        for kind in ("configurePresets", "buildPresets", "testPresets",
                                     "workflowPresets")}
        configure = {p["name"]: p for p in presets["configurePresets"]}
        self.build_dirs = {binary_dir(configure, name) for name, p in configure.items()
                           if not p.get("hidden")}
        self.targets = set(BUILTIN_TARGETS)
        self.executables = set()
        for path in cmake_files(source):
            with open(path) as f:
                text = f.read()
            for kind, name in re.findall(r"add_(executable|library|custom_target)\(\s*([\w.+-]+)",
                                         text):
                self.targets.add(name)
                if kind == "executable":
                    self.executables.add(name)
            if re.search(r"include\(\s*CPack\s*\)", text):
                self.targets |= {"package", "package_source"}


def binary_dir(configure, name):
    """The build folder of configure preset `name`, relative to the source: the
    binaryDir it has or inherits, with its own name for ${presetName}."""
    template = inherited(configure, name, "binaryDir")
    return template and template.replace("${sourceDir}/", "").replace("${presetName}", name)


def inherited(configure, name, field):
    """A field of configure preset `name`, its own or its first parent's that has it."""
    preset = configure[name]
    if field in preset:
        return preset[field]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        value = inherited(configure, parent, field)
        if value is not None:
            return value
    return None


def cmake_files(source):
    """The build's CMake files: build trees (a wine prefix there links to /)
    and hidden folders are not looked into, and no link is followed."""
    for folder, subfolders, files in os.walk(source):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield os.path.join(folder, name)


def sh_commands(readme):
    """The command lines of the ```sh blocks, continuation lines joined."""
    commands = []
    for block in re.findall(r"^```sh\n(.*?)^```", readme, re.M | re.S):
        for line in block.replace("\\\n", " ").splitlines():
            if line.strip() and not line.lstrip().startswith("#"):
                commands.append(line.strip())
    return commands


def without_substitutions(line):
    """The line with every $( … ) taken out."""
    out, i = [], 0
    while i < len(line):
        if line.startswith("$(", i):
            depth, i = 1, i + 2
            while i < len(line) and depth:
                depth += {"(": 1, ")": -1}.get(line[i], 0)
                i += 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out)


def words(line):
    lexer = shlex.shlex(without_substitutions(line), posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    return list(lexer)


def names_a_path(word):
    return ("/" in word and not word.startswith(("-", "/", "~", "$"))
            and "://" not in word)


class Reader:
    """Follows one command line's folders and collects what it names wrongly."""

    def __init__(self, build, source):
        self.build, self.source = build, source
        self.problems = []

    def read(self, line):
        self.line = line
        folders = ["."]
        command = []
        for word in words(line) + [";"]:
            if word in SEPARATORS or word in ("(", ")"):
                self.simple(command, folders)
                command = []
                if word == "(":
                    folders.append(folders[-1])
                elif word == ")":
                    folders.pop()
            else:
                command.append(word)
        return self.problems

    def fault(self, what):
        self.problems.append(f"{what}: {self.line}")

    def simple(self, command, folders):
        while command and (re.match(r"^\w+=", command[0]) or command[0].startswith("$")
                           or command[0] in PREFIXES):
            if "=" in command[0]:
                self.path(command[0].split("=", 1)[1], folders[-1])
            command = command[1:]
        if not command:
            return
        program, args = command[0], command[1:]
        if program == "cd":
            if len(folders) == 1:
                self.fault("bare cd leaves the shell elsewhere")
            target = args[0] if args else "~"
            if self.path(target, folders[-1], always=True):
                folders[-1] = os.path.normpath(os.path.join(folders[-1], target))
            return
        if program in ("cmake", "ctest"):
            self.cmake(program, args)
        for word in [program] + args:
            # A quoted command line ("script.sh wine") names its first word.
            self.path(word.split()[0] if word.strip() else word, folders[-1])

    def cmake(self, program, args):
        for option, value in zip(args, args[1:]):
            if option == "--preset":
                kind = "testPresets" if program == "ctest" else next(
                    (k for flag, k in PRESET_KINDS.items() if flag in args), "configurePresets")
                if value not in self.build.presets[kind]:
                    self.fault(f"no {kind[:-1]} named {value}")
            elif option == "--target" and value not in self.build.targets:
                self.fault(f"no target named {value}")
            elif option == "-B" and program == "cmake":
                # A build folder a README command makes itself counts from there on.
                self.build.build_dirs.add(os.path.normpath(value))

    def path(self, word, folder, always=False):
        """Checks a word that names a path in the repository; True when it exists."""
        if not (always or names_a_path(word)) or word.startswith(("/", "~", "$")):
            return False
        path = os.path.normpath(os.path.join(folder, word))
        parts = path.split(os.sep)
        if parts[0] == "..":
            self.fault(f"{word} leaves the repository")
            return False
        if parts[0] == "build" and len(parts) > 1:
            if "/".join(parts[:2]) not in self.build.build_dirs:
                self.fault(f"{word}: no configure preset builds into {'/'.join(parts[:2])}")
            elif len(parts) == 4 and parts[2] == "bin" and parts[3] not in self.build.executables:
                self.fault(f"{word}: no program named {parts[3]}")
            return True
        if not os.path.exists(os.path.join(self.source, path)):
            self.fault(f"{word} does not exist")
            return False
        return True


def problems(readme, source=SOURCE):
    build = Build(source)
    found = []
    for line in sh_commands(readme):
        found += Reader(build, source).read(line)
    return found


def readme_text():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return f.read()


def pages():
    """The README and the pages of docs/, by their path in the repository."""
    return ["README.md"] + sorted(os.path.relpath(p, SOURCE)
                                  for p in glob.glob(os.path.join(SOURCE, "docs", "*.md")))


class ReadmeCommands(unittest.TestCase):
    def test_every_command_names_what_exists_and_stays_put(self):
        for page in pages():
            with self.subTest(page), open(os.path.join(SOURCE, page), encoding="utf-8") as f:
                self.assertEqual(problems(f.read()), [])

    def test_every_link_leads_somewhere(self):
        self.assertEqual(dead_links(os.path.join(SOURCE, "README.md")), [])
        for page in pages():
            with self.subTest(page):
                self.assertEqual(dead_links(os.path.join(SOURCE, page)), [])

    def test_ci_runs_the_readme_test_command(self):
        tests = [c for c in sh_commands(readme_text())
                 if "apt-get install" in c and "cmake --workflow --preset default" in c]
        self.assertEqual(len(tests), 1, "one README command installs and runs every test")
        with open(os.path.join(SOURCE, ".ci", "run")) as f:
            ci = f.read().splitlines()
        # CI adds `|| exit`: under set -e a failure inside an && list does not stop it.
        self.assertIn(tests[0] + " || exit", ci)


class ReaderCatches(unittest.TestCase):
    """The reader on small README fragments: what it must let through and what
    it must report."""

    CASES = [
        # (fragment of a ```sh block, what the report must mention, or None)
        ("cmake --preset programs && cmake --build --preset programs", None),
        ("(cd examples && ../build/programs/bin/fractrace)", None),
        ("cd examples && ../build/default/bin/fractrace", "bare cd"),
        ("cmake --preset nosuch", "no configurePreset named nosuch"),
        ("cmake --build --preset asan --target nosuch", "no target named nosuch"),
        ("cmake --workflow --preset programs", "no workflowPreset named programs"),
        ("ctest --preset bench", "no testPreset named bench"),
        ("cmake --build --preset bench --target run_benchmarks", None),
        ("build/programs/bin/jogpad", None),
        ("build/programs/bin/nosuch", "no program named nosuch"),
        ("build/nosuch/bin/fractrace", "no configure preset builds into build/nosuch"),
        ("cmake -S . -B build/own && cmake --build build/own", None),
        ("cmake --build build/own", "no configure preset builds into build/own"),
        ("benchmarks/speed_ratio.py --runner \"tests/windows/with_i386_emulation.sh wine\"", None),
        ("benchmarks/speed_ratio.py --runner \"tests/nosuch.sh wine\"", "tests/nosuch.sh does not exist"),
        ("(cd examples && BOARD_PLOT=/tmp/d.svg ../build/programs/bin/fractrace)", None),
        ("(cd examples && ../examples/nosuch.txt)", "does not exist"),
        ("(cd nosuch && ls)", "nosuch does not exist"),
        ("cat ../elsewhere/file", "leaves the repository"),
        ('s=$([ "$(id -u)" = 0 ] || echo sudo); $s apt-get install -y cmake', None),
        ('if [ -z "$s" ]; then $s apt-get install -y $p; fi && cmake --preset programs', None),
        ("if true; then cd examples; fi", "bare cd"),
        ("! cmake --preset nosuch", "no configurePreset named nosuch"),
    ]

    def test_fragments(self):
        for fragment, expected in self.CASES:
            with self.subTest(fragment):
                found = problems("```sh\n" + fragment + "\n```\n")
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in p for p in found), found)


# Stand-ins for the commands the set-up runs; those that act note how they were called.
NOTE = 'echo "${0##*/} $*" >>"$CALLS"\n'
STAND_INS = {
    "id": '[ "$1" = -u ] && echo "$AS_UID"\n',
    # A package is installed when it is among $INSTALLED; the name is the last argument.
    "dpkg-query": 'for q; do :; done; case " $INSTALLED " in *" $q "*) printf installed;; '
                  '*) exit 1;; esac\n',
    "apt-get": NOTE,
    # sudo -v asks for the user's rights: $SUDO_STATUS says whether they are granted.
    "sudo": NOTE + '[ "$1" = -v ] && exit "$SUDO_STATUS"; exit 0\n',
    # The job counts it is given are noted too: the build and the tests use every processor.
    "cmake": 'echo "cmake $* [jobs $CMAKE_BUILD_PARALLEL_LEVEL $CTEST_PARALLEL_LEVEL]" >>"$CALLS"\n'
             "exit 3  # the build is only noted, not made\n",
    "nproc": "echo 3\n",
}
INSTALL = "apt-get install -y --no-install-recommends "


def set_up_commands():
    """The README's two commands that install packages and then build."""
    return [c for c in sh_commands(readme_text()) if INSTALL in c and "cmake " in c]


class SetUpCommands(unittest.TestCase):
    """The set-up installs only what is missing, through sudo where it must and
    may, and otherwise says in one line what to run as root."""

    # (who: "root", or a user whose sudo is "granted", "refused" or missing
    # (None); which packages are there: "none", "all", or "some", all but the
    # last; the calls expected, MISSING standing for the packages not there;
    # whether one line says what to run as root)
    CASES = [
        ("root", None, "none", ["apt-get update", INSTALL + "MISSING", "cmake"], False),
        ("root", None, "some", ["apt-get update", INSTALL + "MISSING", "cmake"], False),
        ("root", None, "all", ["cmake"], False),
        ("user", "granted", "none",
         ["sudo -v", "sudo apt-get update", "sudo " + INSTALL + "MISSING", "cmake"], False),
        ("user", "granted", "some",
         ["sudo -v", "sudo apt-get update", "sudo " + INSTALL + "MISSING", "cmake"], False),
        ("user", "granted", "all", ["cmake"], False),
        ("user", "refused", "none", ["sudo -v"], True),
        ("user", "refused", "some", ["sudo -v"], True),
        ("user", "refused", "all", ["cmake"], False),
        ("user", None, "none", [], True),
        ("user", None, "some", [], True),
        ("user", None, "all", ["cmake"], False),
    ]
    SHELLS = [shell for shell in ("bash", "sh") if shutil.which(shell)]

    def run_as(self, shell, command, who, sudo, installed):
        with tempfile.TemporaryDirectory() as scratch:
            bin_dir = os.path.join(scratch, "bin")
            os.makedirs(bin_dir)
            for name, body in STAND_INS.items():
                if name == "sudo" and not sudo:
                    continue
                path = os.path.join(bin_dir, name)
                with open(path, "w") as f:
                    f.write("#!/bin/sh\n" + body)
                os.chmod(path, 0o755)
            calls = os.path.join(scratch, "calls")
            open(calls, "w").close()
            env = {"PATH": bin_dir, "CALLS": calls, "AS_UID": "0" if who == "root" else "1000",
                   "SUDO_STATUS": "0" if sudo == "granted" else "1",
                   "INSTALLED": " ".join(installed)}
            done = subprocess.run([shutil.which(shell), "-c", command], cwd=scratch, env=env,
                                  capture_output=True, text=True, timeout=60)
            with open(calls) as f:
                made = f.read().splitlines()
        return done, made

    def test_install_only_what_is_missing_or_say_what_to_run_as_root(self):
        commands = set_up_commands()
        self.assertEqual(len(commands), 2, "a first command and a test command")
        for command in commands:
            packages = re.match(r'p="([^"]*)"', command)[1].split()
            there = {"none": [], "some": packages[:-1], "all": packages}
            for shell in self.SHELLS:
                for who, sudo, installed, calls, told in self.CASES:
                    with self.subTest(command=command[:40], shell=shell, who=who, sudo=sudo,
                                      installed=installed):
                        missing = " ".join(p for p in packages if p not in there[installed])
                        done, made = self.run_as(shell, command, who, sudo, there[installed])
                        # The build's own first word is all that matters of it here.
                        self.assertEqual([c.split(" --")[0] if c.startswith("cmake") else c
                                          for c in made],
                                         [c.replace("MISSING", missing) for c in calls])
                        for call in made:
                            if call.startswith("cmake"):
                                self.assertTrue(call.endswith(" [jobs 3 3]"), call)
                        if told:
                            self.assertNotEqual(done.returncode, 0)
                            self.assertEqual(done.stdout, "")
                            lines = done.stderr.splitlines()
                            self.assertEqual(len(lines), 1, done.stderr)
                            as_root = re.search(r"su -c '([^']*)'", lines[0])
                            self.assertIsNotNone(as_root, lines[0])
                            self.assertEqual(as_root[1], "apt-get update && " + INSTALL + missing)
                        else:
                            self.assertEqual(done.stderr, "")


if __name__ == "__main__":
    unittest.main()
