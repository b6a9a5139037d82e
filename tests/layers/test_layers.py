"""Which code may include which (docs/ARCHITECTURE.md, "Layers"): every quoted
#include of the tree's C++ files is resolved as the compiler would find it
(beside the including file first, then by its name in the tree) and must lie in
a layer the including file may see. The build's include paths cannot say this
alone: board/ is on the path of everything above the board, and with it
board/sim/ and board/backends/.
"""

import os
import re
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Made by the build from a template in the tree.
GENERATED = {"project_version.h": "process/project_version.h.in"}

# (the files a rule is for, by path prefix: the layers they may include). The
# first prefix that matches decides; files of no rule (the tests, the
# benchmarks) may include anything.
RULES = [
    # The yardsticks of the speed ratio and the slept run share no code with what they measure.
    ("benchmarks/least_plotter.cpp", set()),
    ("benchmarks/plain_pacer.cpp", set()),
    ("tests/windows/standin_board/", {"board"}),
    ("board/backends/simulated/", {"board", "board/sim"}),
    ("board/backends/linked/", {"board"}),
    ("board/sim/", {"board", "board/sim", "process"}),
    ("board/win/", {"board", "board/win"}),
    ("board/", {"board", "board/backends"}),
    ("process/", {"process"}),
    ("fractrace/", {"fractrace", "board", "process"}),
    ("jogpad/", {"jogpad", "board", "process"}),
]


def layer(path):
    """The layer of a file in the tree: its folder, with board/'s own files as
    "board" and both backend folders as "board/backends"."""
    folder = os.path.dirname(path)
    if folder.startswith("board/backends/"):
        return "board/backends"
    return folder


def allowed(path):
    for prefix, layers in RULES:
        if path.startswith(prefix):
            return layers
    return None


def sources(source=SOURCE):
    """The C++ files of the tree, by their paths in it; build trees and hidden
    folders are not looked into."""
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
        for name in names:
            if name.endswith((".cpp", ".h", ".h.in")):
                yield os.path.relpath(os.path.join(folder, name), source)


def read_file(path, source=SOURCE):
    with open(os.path.join(source, path), encoding="utf-8") as f:
        return f.read()


def resolve(including, name, files):
    """The files of the tree that `#include "name"` in `including` may mean."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if beside in files:
        return [beside]
    if name in GENERATED:
        return [GENERATED[name]]
    return sorted(f for f in files if f == name or f.endswith("/" + name))


def violations(source=SOURCE, read=read_file):
    """One line for each include that leaves the layers its file may see, or
    that names no file of the tree."""
    files = set(sources(source))
    found = []
    for path in sorted(files):
        layers = allowed(path)
        if layers is None:
            continue
        for name in INCLUDE.findall(read(path)):
            targets = resolve(path, name, files)
            if not targets:
                found.append(f'{path}: "{name}" is no file of the tree')
            for target in targets:
                if layer(target) not in layers:
                    found.append(f'{path}: "{name}" is {target}, of {layer(target)}/')
    return found


class Layers(unittest.TestCase):
    def test_every_include_stays_within_its_layers(self):
        self.assertEqual(violations(), [])

    def test_a_forbidden_include_is_found(self):
        # The tree as it is, but for one file given an include it may not have.
        cases = [
            ("fractrace/plot_run.cpp", "sim/simulated_board.h", "board/sim/simulated_board.h"),
            ("process/process_end.cpp", "../board/board_outputs.h", "board/board_outputs.h"),
            ("jogpad/main.cpp", "../fractrace/dialogue.h", "fractrace/dialogue.h"),
            ("board/sequences.cpp", "process_end.h", "process/process_end.h"),
            ("benchmarks/least_plotter.cpp", "../board/trace_line.h", "board/trace_line.h"),
            ("fractrace/main.cpp", "nosuch.h", "no file of the tree"),
        ]
        for path, name, said in cases:
            with self.subTest(path=path, name=name):
                def read(file, path=path, name=name):
                    text = read_file(file)
                    return text + f'#include "{name}"\n' if file == path else text
                found = violations(read=read)
                self.assertEqual(len(found), 1, found)
                self.assertIn(said, found[0])


if __name__ == "__main__":
    unittest.main()
