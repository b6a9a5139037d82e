"""Configures the project the way the programs preset does (no tests) into
scratch build trees, with a packaging tool taken away, and checks what the
configure step and the generated build do:

- a build of the programs alone compiles each source once (the libraries of
  the tests' boards are not made);
- without dpkg-shlibdeps or without `file` there is no .deb, and the configure
  step says so, naming both packages and the command that installs them.

The build is not run: CMake's file API lists what each target compiles.
CMAKE_COMMAND names the cmake to configure with. Linux only.
"""

import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NO_DEB = ("No .deb from the package target: it needs dpkg-shlibdeps and file "
          "(apt-get install dpkg-dev file); the .tar.gz is made all the same")


def configure(build, *definitions):
    done = subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "-S", SOURCE, "-B", build,
                           "-G", "Unix Makefiles", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                           "-DBUILD_TESTING=OFF"] + [f"-D{d}" for d in definitions],
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError("configure failed:\n" + done.stdout + done.stderr)
    return done.stdout


def codemodel_targets(build):
    """The targets of the build as CMake's file API describes them."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = max(f for f in os.listdir(reply) if f.startswith("index-"))
    with open(os.path.join(reply, index)) as f:
        codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel)) as f:
        configurations = json.load(f)["configurations"]
    for target in configurations[0]["targets"]:
        with open(os.path.join(reply, target["jsonFile"])) as f:
            yield json.load(f)


def generators(build):
    with open(os.path.join(build, "CPackConfig.cmake")) as f:
        return re.search(r'set\(CPACK_GENERATOR "([^"]*)"\)', f.read())[1].split(";")


@unittest.skipUnless(sys.platform.startswith("linux") and shutil.which("make"),
                     "the .deb is Linux's, and the build is configured for make")
class ProgramsAlone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="build-setup-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_each_source_is_compiled_once(self):
        build = os.path.join(self.scratch, "programs")
        query = os.path.join(build, ".cmake", "api", "v1", "query")
        os.makedirs(query)
        open(os.path.join(query, "codemodel-v2"), "w").close()
        configure(build)
        compiled = collections.Counter()
        for target in codemodel_targets(build):
            sources = target.get("sources", [])
            for group in target.get("compileGroups", []):
                compiled.update(sources[i]["path"] for i in group["sourceIndexes"])
        self.assertIn("fractrace/main.cpp", compiled)
        self.assertEqual({source: n for source, n in compiled.items() if n > 1}, {})

    def test_without_a_packaging_tool_the_configure_step_names_both(self):
        # (the tool taken away, as its cache entry)
        for missing in ("FILE_COMMAND", "DPKG_SHLIBDEPS"):
            with self.subTest(missing):
                build = os.path.join(self.scratch, missing)
                said = configure(build, f"{missing}=OFF")
                self.assertIn(NO_DEB, said)
                self.assertEqual(generators(build), ["TGZ"])

    @unittest.skipUnless(shutil.which("dpkg-shlibdeps") and shutil.which("file"),
                         "dpkg-dev and file are not both installed")
    def test_with_both_there_is_a_deb(self):
        build = os.path.join(self.scratch, "both")
        said = configure(build)
        self.assertNotIn("No .deb", said)
        self.assertEqual(generators(build), ["TGZ", "DEB"])


if __name__ == "__main__":
    unittest.main()
