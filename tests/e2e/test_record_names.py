"""End-to-end facts about the names a record's target goes by: a link another
user planted in a sticky folder is never followed, one file is one target by
any name (a bind mount of its folder included), a target changed during the
run never takes a record that is then reported as written, what cannot be
replaced is said at the start, and every record put in place has its folder
synced. Run as root, as CI runs; what needs root, another user or a mount
namespace skips with the reason where it cannot have them."""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from harness import (RECORDS, SAMPLE, SIMULATED, SIMULATED_ONLY, Scratch, board_env, program,
                     read_to_end, shell_like, split_plan, under_tracer)
from texts import NOT_FOUND, refused

ANSWERS = b"-1 0.75 0 Y\n"
PLANTED = "a link of another user's, in a folder anyone may write to"
MOUNTED = "something is mounted on it, so it cannot be replaced"
REPORT = b'{\n  "board_calls": '


def in_private_mounts(mounts, command):
    """command, run in a mount namespace of its own after binding each
    (source, target) of mounts: nothing of it is seen outside."""
    script = " && ".join(f'mount --bind "${{{2 * i + 1}}}" "${{{2 * i + 2}}}"'
                         for i in range(len(mounts)))
    script += f' && shift {2 * len(mounts)} && exec "$@"'
    words = [path for pair in mounts for path in pair]
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"] \
        + words + command


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class Names(Scratch):
    def run_fractrace(self, records, stdin=ANSWERS, command=None):
        """Runs to its end; returns (status, console, standard error lines)."""
        result = self.run_program("fractrace", stdin, board_env(records), command=command)
        return result.status, result.console, result.errors.splitlines()

    def need_root(self, what):
        if os.geteuid() != 0:
            self.skipTest(f"needs root: {what}")

    def need_mounts(self):
        self.need_root("bind mounts in a mount namespace of its own")
        probe = subprocess.run(in_private_mounts([(self.dir, self.dir)], ["true"]),
                               capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest(f"no private mount namespace here: {probe.stderr.strip()}")

    def plain(self):
        status, console, errors = self.run_fractrace({})
        self.assertEqual((status, errors), (0, []))
        return status, console


class PlantedLinks(Names):
    def shared_folder(self, owner):
        """A sticky folder anyone may write to, as /tmp is, owned by `owner`;
        under /tmp, so that another user reaches it wherever the tests run."""
        folder = tempfile.mkdtemp(prefix="shared.", dir="/tmp")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        os.chown(folder, owner, -1)
        os.chmod(folder, 0o1777)
        return folder

    def plant(self, user, target, link):
        """Makes the link as `user` does: as that user, not chowned after."""
        made = subprocess.run(["ln", "-s", target, link], preexec_fn=shell_like(user=user),
                              capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest(f"{user} cannot make a link in {os.path.dirname(link)}: "
                          f"{made.stderr.strip()}")

    def test_only_our_own_or_the_folder_owners_links_are_followed(self):
        self.need_root("another user's links, and a folder of another user's")
        try:
            nobody = pwd.getpwnam("nobody").pw_uid
        except KeyError:
            self.skipTest("no user nobody to plant links as")
        plain = self.plain()
        # (folder owner, link planter, sticky, followed): the kernel's rule for
        # links in sticky folders anyone may write to, whatever its setting.
        cases = ((0, "nobody", True, False),
                 (0, "root", True, True),
                 (nobody, "nobody", True, True),
                 (0, "nobody", False, True))
        for owner, planter, sticky, followed in cases:
            for through in ("file", "folder"):
                with self.subTest(owner=owner, planter=planter, sticky=sticky, through=through):
                    shared = self.shared_folder(owner)
                    if not sticky:
                        os.chmod(shared, 0o777)
                    self.write("victim.json", b"root's own")
                    os.chmod(self.path("victim.json"), 0o600)
                    if through == "file":
                        self.plant(planter, self.path("victim.json"), f"{shared}/run.json")
                        target = f"{shared}/run.json"
                    else:
                        self.plant(planter, self.dir, f"{shared}/work")
                        target = f"{shared}/work/victim.json"
                    status, console, errors = self.run_fractrace({"report": target})
                    self.assertEqual((status, console), plain)
                    victim = self.read("victim.json")
                    if followed:
                        self.assertEqual(errors, [])
                        self.assertTrue(victim.startswith(REPORT), victim[:40])
                    else:
                        self.assertEqual(errors, [refused("report", target, PLANTED)])
                        self.assertEqual(victim, b"root's own")
                    self.assertEqual(os.listdir(shared), ["run.json" if through == "file"
                                                          else "work"])


class OneFileByAnyName(Names):
    def test_a_bind_mount_of_the_folder_names_the_same_targets(self):
        self.need_mounts()
        os.mkdir(self.path("again"))
        plain = self.plain()
        command = in_private_mounts([(self.dir, self.path("again"))], program("fractrace"))
        for exists in (False, True):
            with self.subTest(exists=exists):
                self.remove("trace.txt")
                if exists:
                    self.write("trace.txt", b"last good trace")
                status, console, errors = self.run_fractrace(
                    {"trace": "trace.txt", "plot": "again/trace.txt"}, command=command)
                self.assertEqual((status, console), plain)
                self.assertEqual(errors, [refused("plot", "again/trace.txt",
                                                  "the board trace goes there")])
                self.assertTrue(self.read("trace.txt").startswith(b"open 0\n"))

    def test_a_missing_calibration_by_a_bind_mount_never_becomes_a_record(self):
        self.need_mounts()
        os.mkdir(self.path("again"))
        os.remove(self.path("stepcfg2.txt"))
        command = in_private_mounts([(self.dir, self.path("again"))], program("fractrace"))
        for what in RECORDS:
            with self.subTest(record=what):
                status, console, errors = self.run_fractrace({what: "again/stepcfg2.txt"},
                                                             command=command)
                self.assertEqual((status, console), (1, NOT_FOUND))
                self.assertEqual(errors[0], refused(what, "again/stepcfg2.txt",
                                                    "this program reads it"))
                self.assertEqual(self.files(), ["again"])

    def test_a_fifo_takes_one_record(self):
        os.mkfifo(self.path("records.fifo"))
        os.symlink("records.fifo", self.path("fifo.link"))
        reader = os.open(self.path("records.fifo"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        plain = self.plain()
        status, console, errors = self.run_fractrace(
            {"trace": "records.fifo", "report": "fifo.link"})
        self.assertEqual((status, console), plain)
        self.assertEqual(errors, [refused("report", "fifo.link", "the board trace goes there")])
        os.set_blocking(reader, True)
        received = read_to_end(reader)
        self.assertTrue(received.startswith(b"open 0\n") and received.endswith(b"clear 8\n"),
                        received[-40:])


class ChangedDuringTheRun(Names):
    def start_and_change(self, records, change):
        """Starts a run, calls change() once the calibration is read, answers,
        and returns (status, console, standard error lines)."""
        child = self.start_program("fractrace", board_env(records))
        title = b""
        while b"Dragon Curve" not in title:
            chunk = os.read(child.stdout.fileno(), 4096)
            self.assertTrue(chunk, "the run ended before it could be changed")
            title += chunk
        change()
        console, errors = child.communicate(ANSWERS, timeout=120)
        return (child.returncode, (title + console).decode(),
                split_plan(errors.decode())[0].splitlines())

    def test_a_target_that_became_the_calibration_fails_the_run(self):
        plain = self.plain()
        for what in RECORDS:
            with self.subTest(record=what):
                self.remove("out")
                self.write("out", b"last good")

                def to_calibration():
                    os.remove(self.path("out"))
                    os.symlink("stepcfg2.txt", self.path("out"))
                status, console, errors = self.start_and_change({what: "out"}, to_calibration)
                self.assertEqual((status, console), (1, plain[1]))
                self.assertEqual(errors, [f"Board {what}: cannot write out (this program has "
                                          f"it open); no {what} was written."])
                self.assertEqual(self.read("stepcfg2.txt"), SAMPLE)

    def test_the_record_goes_to_the_folder_it_was_opened_in(self):
        os.mkdir(self.path("sub"))
        self.write("sub/run.json", b"last good")
        self.write("run.json", b"the working folder's")

        def swap_folder():
            os.rename(self.path("sub"), self.path("moved"))
            os.symlink(".", self.path("sub"))
        status, _, errors = self.start_and_change({"report": "sub/run.json"}, swap_folder)
        self.assertEqual((status, errors), (0, []))
        self.assertTrue(self.read("moved/run.json").startswith(REPORT))
        self.assertEqual(self.read("run.json"), b"the working folder's")


class ReplaceableOrSaidAtTheStart(Names):
    def test_a_target_with_something_mounted_on_it_is_refused_at_the_start(self):
        self.need_mounts()
        self.write("run.json", b"last good")
        self.write("elsewhere.json", b"mounted")
        plain = self.plain()
        command = in_private_mounts([(self.path("elsewhere.json"), self.path("run.json"))],
                                    program("fractrace"))
        status, console, errors = self.run_fractrace({"report": "run.json"}, command=command)
        self.assertEqual((status, console), plain)
        self.assertEqual(errors, [refused("report", "run.json", MOUNTED)])
        self.assertEqual((self.read("run.json"), self.read("elsewhere.json")),
                         (b"last good", b"mounted"))

    def test_a_target_at_the_longest_path_is_replaced(self):
        # A hidden name beside it would make a path beyond the system's limit;
        # named in its open folder, it fits.
        limit = os.pathconf(self.dir, "PC_PATH_MAX")
        folder = os.path.realpath(self.dir)
        while len(folder) < limit - 12:
            folder = os.path.join(folder, "f" * min(200, limit - 13 - len(folder)))
        os.makedirs(folder)
        target = os.path.join(folder, "run.json")
        with open(target, "wb") as f:
            f.write(b"last good")
        status, _, errors = self.run_fractrace({"report": target})
        self.assertEqual((status, errors), (0, []))
        with open(target, "rb") as f:
            self.assertTrue(f.read().startswith(REPORT))
        self.assertEqual(os.listdir(folder), ["run.json"])

    def test_every_record_put_in_place_has_its_folder_synced(self):
        if shutil.which("strace") is None or shutil.which("prlimit") is None:
            self.skipTest("the syncs are watched with strace, the limit set with prlimit")
        folder = os.path.realpath(self.dir)
        records = {"trace": "trace.txt", "plot": "run.svg", "report": "run.json"}
        # From too few descriptors for all three records to enough for them.
        for limit in range(6, 12):
            with self.subTest(descriptors=limit):
                self.remove(*records.values())
                log = self.path("calls.log")
                command = ["strace", "-qq", "-y", "-o", log, "-e", "trace=fsync",
                           "prlimit", f"--nofile={limit}", "--"] + program("fractrace")
                done = self.run_program("fractrace", ANSWERS, under_tracer(board_env(records)),
                                        command=command)
                with open(log) as f:
                    syncs = [line for line in f if line.startswith("fsync(")]
                os.remove(log)
                if done.status != 0 and "ptrace" in done.errors:
                    self.skipTest(f"strace cannot watch here: {done.errors.strip()}")
                written = [what for what, name in records.items() if os.path.exists(self.path(name))]
                said = [what for what in records if any(
                    line.startswith(f"Board {what}: ") for line in done.errors.splitlines())]
                # Each record is written or said, never neither.
                self.assertEqual(sorted(written + said), sorted(records), done.errors)
                folder_syncs = [line for line in syncs if f"<{folder}>" in line]
                self.assertEqual(len(folder_syncs), len(written), syncs)


if __name__ == "__main__":
    unittest.main()
