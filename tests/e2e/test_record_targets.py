"""End-to-end facts about where the simulated board's records may go: never
over a file the program reads (also when it is saved anew during the run),
never into a block device, a folder or the program's own input, only where
the folder lets the new file replace the old, never leaving a half-written
file behind (SIGKILL included), and with the new file on the disk before it
takes the target's name."""

import os
import pty
import pwd
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

from harness import (CALIBRATION, split_plan, RECORDS, SAMPLE, SHORT_MOVES, SIMULATED, SIMULATED_ONLY, Scratch,
                     board_env, program, read_to_end, shell_like, under_tracer,
                     unfinished_record_size)
from texts import NOT_FOUND, refused

LINUX = sys.platform.startswith("linux")
RESAVED = b"400 2.0 0\n400 2.0 0\n"
ANSWERS = b"-1 0.75 0 Y\n"
MiB = 1024 * 1024


def read_at_least(fd, size):
    """At least size bytes from fd, read past any buffer, so that what follows
    is left to communicate()."""
    data = b""
    while len(data) < size:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        data += chunk
    return data


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class Targets(Scratch):
    def run_fractrace(self, records=None, stdin=ANSWERS, user=None):
        """Runs to its end with the records asked for, as `user` if given (a
        copy of the program, see need_root); returns (status, console,
        standard error lines)."""
        how = {"command": [self.others_copy]} if user else {}
        result = self.run_program("fractrace", stdin, board_env(records),
                                  prepare=shell_like(user=user), **how)
        return result.status, result.console, result.errors.splitlines()

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: another user's files, and a user to run as")
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("no user nobody to run as")
        # The other user reads the calibration and works in the folders below.
        os.chmod(self.dir, 0o755)
        # The build may sit where nobody cannot go (a clone in /root, mode 700):
        # nobody runs a copy of the program from a folder of its own.
        folder = tempfile.mkdtemp(prefix="e2e-nobody-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        self.others_copy = shutil.copy(program("fractrace")[-1], folder)
        reach = subprocess.run(["sh", "-c", 'test -x "$1" && cd "$2"', "-", self.others_copy,
                                self.dir], preexec_fn=shell_like(user="nobody"),
                               capture_output=True, text=True)
        if reach.returncode != 0:
            self.skipTest(f"nobody cannot reach the temporary folder {tempfile.gettempdir()}")


class TheFilesTheProgramReads(Targets):
    SPELLINGS = ("stepcfg2.txt", "./link.txt", "hard.txt")

    def test_a_calibration_saved_anew_during_the_run_stays(self):
        os.symlink("stepcfg2.txt", self.path("link.txt"))
        plain = self.run_fractrace(stdin=ANSWERS)
        for what in RECORDS:
            for target in self.SPELLINGS + (self.path("stepcfg2.txt"),):
                with self.subTest(record=what, target=target):
                    self.write(CALIBRATION, SAMPLE)
                    if os.path.exists(self.path("hard.txt")):
                        os.remove(self.path("hard.txt"))
                    os.link(self.path("stepcfg2.txt"), self.path("hard.txt"))
                    child = self.start_program("fractrace", board_env({what: target}))
                    # The title is out once the calibration is read: saved anew
                    # now, as an editor does, before the run is answered for.
                    title = read_at_least(child.stdout.fileno(), len("\nDragon Curve\n"))
                    self.write("stepcfg2.txt.new", RESAVED)
                    os.replace(self.path("stepcfg2.txt.new"), self.path("stepcfg2.txt"))
                    console, errors = child.communicate(ANSWERS, timeout=120)
                    self.assertEqual((child.returncode, (title + console).decode()), plain[:2])
                    self.assertEqual(split_plan(errors.decode())[0].splitlines(),
                                     [refused(what, target, "this program reads it")])
                    self.assertEqual(self.read("stepcfg2.txt"), RESAVED)
                    self.assertEqual(self.read("hard.txt"), SAMPLE)
                    self.assertTrue(os.path.islink(self.path("link.txt")))
                    self.assertEqual(self.files(), ["hard.txt", "link.txt", "stepcfg2.txt"])

    def test_a_missing_calibration_never_becomes_a_record(self):
        os.remove(self.path("stepcfg2.txt"))
        for what in RECORDS:
            for target in ("stepcfg2.txt", "./stepcfg2.txt", self.path("stepcfg2.txt")):
                with self.subTest(record=what, target=target):
                    status, console, errors = self.run_fractrace({what: target})
                    self.assertEqual((status, console), (1, NOT_FOUND))
                    # The refusal, then the hint on where a sample calibration is.
                    self.assertEqual(errors[0], refused(what, target, "this program reads it"))
                    self.assertEqual(len(errors), 2)
                    self.assertTrue(errors[1].startswith(
                        f"Looked for stepcfg2.txt in {os.path.realpath(self.dir)};"), errors[1])
                    self.assertEqual(self.files(), [])


class NeverWrittenInto(Targets):
    def test_a_folder_is_refused_at_the_start(self):
        os.mkdir(self.path("sub"))
        os.symlink("sub", self.path("sublink"))
        plain = self.run_fractrace()
        for what in RECORDS:
            for target in ("sub", "sub/", "sublink", ".", self.dir):
                with self.subTest(record=what, target=target):
                    status, console, errors = self.run_fractrace({what: target})
                    self.assertEqual((status, console), plain[:2])
                    self.assertEqual(errors, [refused(what, target, "Is a directory")])
                    self.assertEqual(os.listdir(self.path("sub")), [])

    def test_the_programs_own_input_is_refused_at_the_start(self):
        plain = self.run_fractrace()
        # Standard input a pipe, as subprocess makes it.
        for target in ("/dev/stdin", "/proc/self/fd/0"):
            with self.subTest(input="pipe", target=target):
                status, console, errors = self.run_fractrace({"trace": target})
                self.assertEqual((status, console), plain[:2])
                self.assertEqual(errors, [refused("trace", target, "it is this program's standard input")])
        # Standard input a named FIFO, and the trace aimed at it by its name.
        with self.subTest(input="fifo", target="answers"):
            os.mkfifo(self.path("answers"))
            reader = os.open(self.path("answers"), os.O_RDONLY | os.O_NONBLOCK)
            writer = os.open(self.path("answers"), os.O_WRONLY)
            os.write(writer, ANSWERS)
            os.close(writer)
            os.set_blocking(reader, True)
            try:
                done = self.run_program("fractrace", reader, board_env({"trace": "answers"}))
            finally:
                os.close(reader)
            self.assertEqual((done.status, done.console), plain[:2])
            self.assertEqual(done.errors.splitlines(),
                             [refused("trace", "answers", "it is this program's standard input")])

    def test_a_terminal_for_input_is_written_directly(self):
        self.run_fractrace(records={"trace": "trace.txt"})
        expected = self.read("trace.txt")
        master, slave = pty.openpty()
        modes = termios.tcgetattr(slave)
        modes[1] &= ~termios.OPOST  # the trace's line ends as written
        modes[3] &= ~termios.ECHO  # and the answers not among them
        termios.tcsetattr(slave, termios.TCSANOW, modes)
        child = self.start_program("fractrace", board_env({"trace": "/dev/stdin"}), stdin=slave)
        os.close(slave)
        received = []
        reader = threading.Thread(target=lambda: received.append(read_to_end(master)))
        reader.start()
        os.write(master, ANSWERS)
        _, errors = child.communicate(timeout=120)
        reader.join(60)
        os.close(master)
        self.assertEqual((child.returncode, split_plan(errors.decode())[0]), (0, ""))
        self.assertEqual(received, [expected])

    def test_a_block_device_is_never_written(self):
        if os.geteuid() != 0 or shutil.which("losetup") is None:
            self.skipTest("attaching a loop device needs root and losetup")
        content = random.Random(15).randbytes(8 * MiB)
        image = self.path("disk.img")
        self.write("disk.img", content)
        attached = subprocess.run(["losetup", "--find", "--show", image], capture_output=True,
                                  text=True)
        if attached.returncode != 0:
            self.skipTest(f"no loop device could be attached: {attached.stderr.strip()}")
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], check=False)
        os.symlink(device, self.path("disk.link"))
        plain = self.run_fractrace()
        for what in RECORDS:
            for target in (device, "disk.link"):
                with self.subTest(record=what, target=target):
                    status, console, errors = self.run_fractrace({what: target})
                    self.assertEqual((status, console), plain[:2])
                    self.assertEqual(errors, [refused(what, target, "it is a block device")])
        with open(device, "rb") as disk:
            self.assertTrue(disk.read() == content, "the device's bytes changed")
        self.assertTrue(self.read("disk.img") == content, "the image's bytes changed")


class ReplacedOnlyWhereAllowed(Targets):
    def test_another_users_file_in_a_sticky_folder_is_refused_at_the_start(self):
        self.need_root()
        os.mkdir(self.path("shared"))
        os.chmod(self.path("shared"), 0o1777)
        nobody = pwd.getpwnam("nobody")
        plain = self.run_fractrace()
        # (owner, whether nobody may replace it): root's file, though writable
        # by all, only by root; nobody's own, by nobody.
        for owner, replaced in ((0, False), (nobody.pw_uid, True)):
            with self.subTest(owner=owner):
                self.write("shared/run.json", b"last good report")
                os.chown(self.path("shared/run.json"), owner, -1)
                os.chmod(self.path("shared/run.json"), 0o666)
                status, console, errors = self.run_fractrace({"report": "shared/run.json"},
                                                             user="nobody")
                self.assertEqual((status, console), plain[:2])
                report = self.read("shared/run.json")
                if replaced:
                    self.assertEqual(errors, [])
                    self.assertTrue(report.startswith(b"{"), report)
                else:
                    self.assertEqual(errors, [refused(
                        "report", "shared/run.json",
                        "another user's file, in a folder where only its owner may replace it")])
                    self.assertEqual(report, b"last good report")
                self.assertEqual(os.listdir(self.path("shared")), ["run.json"])

    def test_a_read_only_folder_is_refused_at_the_start(self):
        self.need_root()
        os.mkdir(self.path("kept"))
        self.write("kept/run.json", b"last good report")
        os.chmod(self.path("kept/run.json"), 0o666)
        os.chmod(self.path("kept"), 0o555)
        plain = self.run_fractrace()
        for what, target in (("report", "kept/run.json"), ("plot", "kept/new.svg")):
            with self.subTest(record=what):
                status, console, errors = self.run_fractrace({what: target}, user="nobody")
                self.assertEqual((status, console), plain[:2])
                self.assertEqual(errors, [refused(what, target, "Permission denied")])
                self.assertEqual(self.read("kept/run.json"), b"last good report")
                self.assertEqual(os.listdir(self.path("kept")), ["run.json"])

    def test_root_replacing_a_file_keeps_its_owner_group_and_permissions(self):
        self.need_root()
        nobody = pwd.getpwnam("nobody")
        self.write("run.json", b"nobody's report")
        os.chown(self.path("run.json"), nobody.pw_uid, nobody.pw_gid)
        os.chmod(self.path("run.json"), 0o640)
        status, _, errors = self.run_fractrace({"report": "run.json", "plot": "new.svg"})
        self.assertEqual((status, errors), (0, []))
        kept = os.stat(self.path("run.json"))
        self.assertEqual((kept.st_uid, kept.st_gid, stat.S_IMODE(kept.st_mode)),
                         (nobody.pw_uid, nobody.pw_gid, 0o640))
        self.assertTrue(self.read("run.json").startswith(b"{"))
        # A new file is the running user's, as any new file is.
        made = os.stat(self.path("new.svg"))
        self.assertEqual((made.st_uid, made.st_gid), (0, os.getegid()))


class NothingHalfWritten(Targets):
    def test_sigkill_mid_run_leaves_no_new_file(self):
        if not LINUX:
            self.skipTest("a new file without a name needs Linux; elsewhere it has a hidden one")
        self.write(CALIBRATION, SHORT_MOVES)
        self.write("run.svg", b"last good plot")
        self.write("run.json", b"last good report")
        records = {"trace": "trace.txt", "plot": "run.svg", "report": "run.json"}
        child = self.start_program("fractrace", board_env(records), stdout=subprocess.DEVNULL)
        child.stdin.write(b"16 0.25 0 Y\n")
        child.stdin.close()
        deadline = time.monotonic() + 120
        while unfinished_record_size(child.pid, self.dir) < MiB:
            self.assertIsNone(child.poll(), "the run ended before it could be killed")
            self.assertLess(time.monotonic(), deadline, "the trace did not grow")
            time.sleep(0.002)
        child.kill()
        child.wait(60)
        child.stderr.close()
        self.assertEqual(child.returncode, -signal.SIGKILL)
        self.assertEqual(self.files(), ["run.json", "run.svg", "stepcfg2.txt"])
        self.assertEqual(self.read("run.svg"), b"last good plot")
        self.assertEqual(self.read("run.json"), b"last good report")

    def test_the_new_file_reaches_the_disk_before_it_takes_the_name(self):
        if not LINUX or shutil.which("strace") is None:
            self.skipTest("the system calls are watched with strace on Linux")
        self.write("run.json", b"last good report")
        log = self.path("calls.log")
        env = under_tracer(board_env({"plot": "new.svg", "report": "run.json"}))
        done = self.run_program("fractrace", ANSWERS, env, command=[
            "strace", "-qq", "-o", log, "-e", "trace=openat,fsync,linkat,rename,renameat,renameat2"]
            + program("fractrace"))
        if done.status != 0 and "ptrace" in done.errors:
            self.skipTest(f"strace cannot watch here: {done.errors.strip()}")
        self.assertEqual((done.status, done.errors), (0, ""))
        with open(log) as f:
            calls = self.completion_calls(f.read().splitlines())
        os.remove(log)
        self.assertEqual(calls, [
            "new file for plot", "new file for report",
            "sync plot", "name plot new.svg", "sync folder",
            "sync report", "name report .run.json.PID.0.tmp",
            "rename .run.json.PID.0.tmp to run.json", "sync folder"])
        self.assertEqual(self.files(), ["new.svg", "run.json", "stepcfg2.txt"])

    def completion_calls(self, lines):
        """The calls that make, sync, name and rename the records' new files and
        sync their folder, as facts with the descriptors named by their role."""
        folder = os.path.realpath(self.dir)
        roles, facts = {}, []
        records = iter(("plot", "report"))

        def local(path):
            # Names in an open folder are relative to it.
            path = os.path.relpath(path, folder) if os.path.isabs(path) else path
            return re.sub(r"\.\d+\.(\d+)\.tmp$", r".PID.\1.tmp", path)
        for line in lines:
            call = re.match(r"(\w+)\((.*)\)\s+= (-?\d+)", line)
            if not call:
                continue
            name, args, result = call.group(1), call.group(2), int(call.group(3))
            paths = re.findall(r'"([^"]*)"', args)
            if name == "openat" and result >= 0 and "O_TMPFILE" in args:
                at = re.match(r"(\d+),", args)
                if paths == [folder] or (at and roles.get(int(at.group(1))) == "folder"):
                    roles[result] = next(records)
                    facts.append(f"new file for {roles[result]}")
            elif name == "openat" and result >= 0 and paths == [folder] and "O_DIRECTORY" in args:
                roles[result] = "folder"
            elif name == "fsync":
                facts.append(f"sync {roles.get(int(args), args)}")
            elif name == "linkat":
                source = int(args.split(",")[0]) if "AT_EMPTY_PATH" in args else \
                    int(paths[0].rsplit("/", 1)[1])
                facts.append(f"name {roles.get(source, source)} {local(paths[-1])}")
            elif name.startswith("rename"):
                facts.append(f"rename {local(paths[0])} to {local(paths[1])}")
        return facts


if __name__ == "__main__":
    unittest.main()
