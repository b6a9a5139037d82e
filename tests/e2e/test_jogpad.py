"""End-to-end facts about jogpad: key bytes typed into its terminal in; console
text, exit status, board trace and the terminal's mode out.

jogpad reads the controlling terminal itself, so each run gets a pseudo-terminal
of its own and is started the way an interactive shell starts a job: in its own
process group, in the foreground, below a session leader."""

import fcntl
import os
import resource
import select
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from harness import POWER_DOWN, POWER_UP, comparable, program, pulses
from test_signals import queued, stalled

START = ("\nUse the keys a z and , . to run the stepper motors 100 steps at the time.\n\n"
         "Quit program by pressing p.\n\n"
         "       0        0\n\n")
CLOSING = "\n     0.00000\n"

# The board calls of one burst per key: direction once, then 100 pulses with wait 0.
BURST = {
    "a": ["set 2"] + pulses(1, 100),
    "z": ["clear 2"] + pulses(1, 100),
    ".": ["set 5"] + pulses(4, 100),
    ",": ["clear 5"] + pulses(4, 100),
}

# Only runs of the native build can be given a terminal here.
NATIVE = os.name == "posix" and not os.environ.get("E2E_EXE_SUFFIX") \
    and not os.environ.get("E2E_RUNNER")
PATIENCE = 5  # seconds before a run that never answers is given up on


# A descriptor select() can watch is below this; the C library's FD_SETSIZE.
SELECT_LIMIT = 1024


def can_fill_descriptor_table():
    return resource.getrlimit(resource.RLIMIT_NOFILE)[1] >= SELECT_LIMIT + 64


def fill_descriptor_table(source):
    """Leaves jogpad no descriptor below SELECT_LIMIT free, and room above it."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (SELECT_LIMIT + 64, SELECT_LIMIT + 64))
    for fd in range(3, SELECT_LIMIT):
        os.dup2(source, fd, inheritable=True)


def counts(y, x):
    """A count line: the Y count first."""
    return f"{y:8d} {x:8d}\n"


class Terminal:
    """One jogpad run on a pseudo-terminal; the test holds the master side
    (the keyboard and the screen) and a slave descriptor to read the mode."""

    def __init__(self, hangup="default", fill_descriptors=False, trace=None, file_size=None,
                 old_trace=None, typed_ahead=""):
        """trace: where BOARD_TRACE points (trace.txt in the run's folder by
        default); file_size: a file-size limit in bytes for the run; old_trace:
        what the trace file holds before the run; typed_ahead: keys typed before
        jogpad starts."""
        self.work = tempfile.TemporaryDirectory()
        self.trace_path = trace or os.path.join(self.work.name, "trace.txt")
        if old_trace is not None:
            with open(self.trace_path, "wb") as f:
                f.write(old_trace)
        self.file_size = file_size
        self.files_left = None
        self.master, self.slave = os.openpty()
        self.mode_before = termios.tcgetattr(self.slave)
        self.screen = b""
        if typed_ahead:
            # Keys typed while the shell still has the terminal: once they are
            # echoed, the terminal holds them, before jogpad is even started.
            self.type(typed_ahead)
            self.expect(typed_ahead)
            self.screen = b""
        pid_read, pid_write = os.pipe()
        self.leader = os.fork()
        if self.leader == 0:
            try:
                os.close(pid_read)
                self._lead(pid_write, hangup, fill_descriptors)
            finally:
                os._exit(127)
        os.close(pid_write)
        with os.fdopen(pid_read) as pid_pipe:
            self.pid = int(pid_pipe.read())

    def _lead(self, pid_write, hangup, fill_descriptors):
        """The session leader: owns the terminal, runs jogpad as its foreground
        job and ends with jogpad's status (128 + signal for a signal).

        hangup is what jogpad is started with for SIGHUP: "default", "ignored"
        (as under nohup) or "blocked" (held back, so that a hang-up reaches
        jogpad only as the end of its terminal, never as the signal)."""
        os.close(self.master)
        os.setsid()
        fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
        # The leader outlives a hang-up to report jogpad's end.
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        env = dict(os.environ, BOARD_TRACE=self.trace_path)
        command = program("jogpad")
        child = os.fork()
        if child == 0:
            try:
                os.setpgid(0, 0)
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                os.tcsetpgrp(self.slave, os.getpgrp())
                # What a shell hands a job: default dispositions but for ignored hang-ups.
                for sig in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGINT, signal.SIGXFSZ):
                    signal.signal(sig, signal.SIG_DFL)
                if self.file_size is not None:
                    resource.setrlimit(resource.RLIMIT_FSIZE, (self.file_size, self.file_size))
                if hangup != "ignored":
                    signal.signal(signal.SIGHUP, signal.SIG_DFL)
                if hangup == "blocked":
                    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                if fill_descriptors:
                    fill_descriptor_table(0)
                os.chdir(self.work.name)
                os.execve(command[0], command, env)
            finally:
                os._exit(127)
        try:
            os.setpgid(child, child)
        except OSError:
            pass  # the child has done it and gone on to exec
        os.write(pid_write, str(child).encode())
        os.close(pid_write)
        _, status = os.waitpid(child, 0)
        code = os.waitstatus_to_exitcode(status)
        os._exit(code if code >= 0 else 128 - code)

    def type(self, keys):
        os.write(self.master, keys.encode("latin-1"))

    def console(self):
        return self.screen.decode("latin-1").replace("\r\n", "\n")

    def expect(self, text):
        """Reads the screen until it ends with `text`."""
        deadline = time.monotonic() + PATIENCE
        while not self.console().endswith(text):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"screen never showed {text!r}; it shows {self.console()!r}")
            self.screen += os.read(self.master, 4096)

    def expect_shown(self, text):
        """Reads the screen until it holds `text` anywhere."""
        deadline = time.monotonic() + PATIENCE
        while text not in self.console():
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"screen never showed {text!r}; it shows {self.console()!r}")
            self.screen += os.read(self.master, 4096)

    def mode(self):
        return termios.tcgetattr(self.slave)

    def finish(self, hung_up=False):
        """Waits for the end; returns (status, console, trace, terminal mode
        after). The status is negative for a signal, as subprocess gives it."""
        deadline = time.monotonic() + PATIENCE
        while True:
            done, status = os.waitpid(self.leader, os.WNOHANG)
            if done:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.leader, 0)
                raise AssertionError(f"jogpad did not end; screen: {self.console()!r}")
            time.sleep(0.02)
        code = os.waitstatus_to_exitcode(status)
        mode_after = None if hung_up else self.mode()
        os.close(self.slave)
        if not hung_up:
            # With every slave closed the screen ends: read it to the last byte.
            while True:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.screen += chunk
            os.close(self.master)
        trace = []
        if os.path.isfile(self.trace_path):
            with open(self.trace_path, newline="") as f:
                trace = f.read().splitlines()
        self.files_left = sorted(os.listdir(self.work.name))
        self.work.cleanup()
        status = -(code - 128) if code > 128 else code
        return status, self.console(), trace, mode_after

    def stopped(self):
        with open(f"/proc/{self.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"


def shown_counts(test, text, cut=False):
    """How many count lines of "a" bursts text holds (0, -100; 0, -200; ...);
    fails unless it holds just those, and with cut, perhaps the start of one more."""
    width = len(counts(0, 0))
    shown = len(text) // width
    whole = "".join(counts(0, -100 * i) for i in range(1, shown + 1))
    test.assertEqual(text[:len(whole)], whole)
    rest = text[len(whole):]
    test.assertTrue(rest == "" or cut and counts(0, -100 * (shown + 1)).startswith(rest), rest)
    return shown


def wait_until(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"never saw {what}")
        time.sleep(0.01)


@unittest.skipUnless(NATIVE, "needs the native build on a POSIX system")
class Keys(unittest.TestCase):
    """Keys typed ahead are handled one code at a time, in order, after the
    start-up text; p ends with power-down and the closing line."""

    CASES = [
        # (what, keys typed before p, bursts in order, count lines)
        ("p alone", "", [], []),
        ("a", "a", ["a"], [counts(0, -100)]),
        ("comma then full stop", ",.", [",", "."], [counts(100, 0), counts(0, 0)]),
        ("both motors, Y count first", "aa.z", ["a", "a", ".", "z"],
         [counts(0, -100), counts(0, -200), counts(-100, -200), counts(-100, -100)]),
        ("upper case and other keys ignored", "AZP x1\r\t\x04\x00qZz", ["z"],
         [counts(0, 100)]),
        # Up arrow is ESC [ A: three codes, none a jog key. Alt+a is ESC a: a.
        ("escape sequences act code by code", "\x1b[A\x1ba\x1bOP", ["a"], [counts(0, -100)]),
    ]

    def test_key_table(self):
        for what, keys, bursts, lines in self.CASES:
            with self.subTest(what):
                term = Terminal()
                term.expect(START)
                term.type(keys + "p")
                term.expect(CLOSING)
                status, console, trace, mode_after = term.finish()
                self.assertEqual(status, 0)
                self.assertEqual(console, START + "".join(lines) + CLOSING)
                expected = POWER_UP + [c for key in bursts for c in BURST[key]] + POWER_DOWN
                self.assertEqual(comparable(trace), comparable(expected))
                self.assertEqual(mode_after, term.mode_before)

    def test_keys_are_not_echoed_and_not_held_for_a_line(self):
        term = Terminal()
        term.expect(START)
        mode = term.mode()
        self.assertFalse(mode[3] & (termios.ICANON | termios.ECHO))
        self.assertTrue(mode[3] & termios.ISIG)
        term.type("z")
        term.expect(counts(0, 100))
        term.type("p")
        term.expect(CLOSING)
        term.finish()


@unittest.skipUnless(NATIVE, "needs the native build on a POSIX system")
class WaysOut(unittest.TestCase):
    """Every end gives the terminal its mode back; a signal ends jogpad by its
    default action, with no power-down and no closing line."""

    SIGNALS = [
        # (what, key byte typed or None, signal sent by kill or None, signal that ends it)
        ("Ctrl-C", "\x03", None, signal.SIGINT),
        ("Ctrl-\\", "\x1c", None, signal.SIGQUIT),
        ("kill -TERM", None, signal.SIGTERM, signal.SIGTERM),
        ("kill -HUP", None, signal.SIGHUP, signal.SIGHUP),
        ("kill -USR1", None, signal.SIGUSR1, signal.SIGUSR1),
        ("kill -ALRM", None, signal.SIGALRM, signal.SIGALRM),
        ("kill -RTMIN", None, signal.SIGRTMIN, signal.SIGRTMIN),
    ]

    def test_signal_ends(self):
        for what, key, sent, ending in self.SIGNALS:
            with self.subTest(what):
                term = Terminal()
                term.expect(START)
                term.type("a")
                term.expect(counts(0, -100))
                if key is not None:
                    term.type(key)
                else:
                    os.kill(term.pid, sent)
                status, console, trace, mode_after = term.finish()
                self.assertEqual(status, -ending)
                self.assertEqual(mode_after, term.mode_before)
                self.assertEqual(console, START + counts(0, -100))
                # A burst is complete when its count line is out: all of it is traced.
                self.assertEqual(trace, POWER_UP + BURST["a"])

    def test_a_signal_among_bursts_keeps_each_burst_whose_count_line_is_out(self):
        term = Terminal()
        term.expect(START)
        term.type("a" * 1000)
        # Sent as soon as a burst is done: the next ones are under way.
        term.expect_shown(counts(0, -100))
        os.kill(term.pid, signal.SIGTERM)
        status, console, trace, mode_after = term.finish()
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(mode_after, term.mode_before)
        self.assertTrue(console.startswith(START), console)
        # The count lines of the first bursts, the last of them perhaps cut short.
        shown = shown_counts(self, console[len(START):], cut=True)
        # Power-up, each burst whose count line is out, and no more than one
        # more burst, in whole lines: it may be complete, its count line not yet out.
        done = POWER_UP + BURST["a"] * shown
        self.assertEqual(trace[:len(done)], done)
        rest = trace[len(done):]
        self.assertEqual(rest, BURST["a"][:len(rest)])

    def test_a_stalled_trace_reader_does_not_hold_a_signal_off(self):
        for what, sig in [("Ctrl-C", signal.SIGINT), ("Ctrl-\\", signal.SIGQUIT)]:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fifo = os.path.join(folder, "trace.fifo")
                os.mkfifo(fifo)
                # Opened first: a FIFO without a reader is refused at the start.
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                try:
                    fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
                    term = Terminal(trace=fifo)
                    term.expect(START)
                    # 40 bursts: the trace's 64 KiB buffer goes out after about 23.
                    term.type("a" * 40)
                    wait_until(lambda: queued(reader) >= 4096, "the trace in the FIFO")
                    # The signal of the key: typed, it would also throw away screen
                    # text the test has not read yet.
                    os.kill(term.pid, sig)
                    status, console, _, mode_after = term.finish()
                    written = os.read(reader, 65536)
                finally:
                    os.close(reader)
                self.assertEqual(status, -sig)
                self.assertEqual(mode_after, term.mode_before)
                message = stalled(fifo)
                self.assertTrue(console.startswith(START) and console.endswith(message), console)
                self.assertGreater(shown_counts(self, console[len(START):-len(message)]), 0)
                whole = "".join(line + "\n" for line in POWER_UP + BURST["a"] * 40)
                self.assertEqual(written.decode(), whole[:4096])

    def test_a_trace_past_a_file_size_limit_is_said_and_the_run_goes_on(self):
        term = Terminal(file_size=16384, old_trace=b"last good trace\n")
        term.expect(START)
        # 30 bursts: the trace's buffer goes out in the middle, past the limit.
        term.type("a" * 30 + "p")
        term.expect(CLOSING)
        status, console, trace, mode_after = term.finish()
        self.assertEqual(status, 1)
        self.assertEqual(mode_after, term.mode_before)
        message = (f"Board trace: writing {term.trace_path} failed (File too large); "
                   f"{term.trace_path} is left as it was.\n")
        self.assertEqual(console.count(message), 1)
        bursts = "".join(counts(0, -100 * i) for i in range(1, 31))
        self.assertEqual(console.replace(message, ""), START + bursts + CLOSING)
        self.assertEqual(trace, ["last good trace"])
        self.assertEqual(term.files_left, ["trace.txt"])

    @unittest.skipUnless(os.path.exists("/proc/self/stat"), "needs /proc to see a stop")
    def test_ctrl_z_gives_the_terminal_back_until_resumed(self):
        term = Terminal()
        term.expect(START)
        term.type("a")
        term.expect(counts(0, -100))
        term.type("\x1a")
        wait_until(term.stopped, "jogpad stopped")
        self.assertEqual(term.mode(), term.mode_before)
        os.kill(term.pid, signal.SIGCONT)
        wait_until(lambda: not term.mode()[3] & termios.ICANON, "keys taken over again")
        self.assertFalse(term.mode()[3] & termios.ECHO)
        term.type("zp")
        term.expect(CLOSING)
        status, console, trace, mode_after = term.finish()
        self.assertEqual(status, 0)
        self.assertEqual(console, START + counts(0, -100) + counts(0, 0) + CLOSING)
        expected = POWER_UP + BURST["a"] + BURST["z"] + POWER_DOWN
        self.assertEqual(comparable(trace), comparable(expected))
        self.assertEqual(mode_after, term.mode_before)

    HANG_UPS = [
        # (SIGHUP at start, how jogpad ends, whether it powers the board down)
        # The terminal goes away and its signal comes: the end of a closed window.
        ("default", -signal.SIGHUP, False),
        # The read sees the end before the signal can arrive: the same end.
        ("blocked", -signal.SIGHUP, False),
        # Under nohup no signal comes, and jogpad must not spin on a dead
        # terminal: it says so, powers down and fails.
        ("ignored", 1, True),
    ]

    def test_hang_up_has_one_end_for_each_hang_up_disposition(self):
        for hangup, ending, powered_down in self.HANG_UPS:
            with self.subTest(hangup):
                term = Terminal(hangup=hangup)
                term.expect(START)
                term.type("a")
                term.expect(counts(0, -100))
                os.close(term.master)
                status, _, trace, _ = term.finish(hung_up=True)
                self.assertEqual(status, ending)
                if powered_down:
                    expected = POWER_UP + BURST["a"] + POWER_DOWN
                    self.assertEqual(comparable(trace), comparable(expected))
                else:
                    # As for any signal: the trace holds the whole burst whose
                    # count line was out, and nothing after it.
                    self.assertEqual(trace, POWER_UP + BURST["a"])


@unittest.skipUnless(NATIVE, "needs the native build on a POSIX system")
class TypedAhead(unittest.TestCase):
    """Keys typed before jogpad takes the keyboard were not meant for it; keys
    typed once its instructions are out act, those typed during a burst too."""

    def test_keys_typed_before_the_start_do_nothing(self):
        for ahead in ["zzz", "a.,p"]:
            with self.subTest(ahead=ahead):
                term = Terminal(typed_ahead=ahead)
                term.expect(START)
                term.type("a")
                term.expect(counts(0, -100))
                term.type(",zp")
                term.expect(CLOSING)
                status, console, trace, mode_after = term.finish()
                self.assertEqual(status, 0)
                self.assertEqual(console, START + counts(0, -100) + counts(100, -100)
                                 + counts(100, 0) + CLOSING)
                expected = POWER_UP + BURST["a"] + BURST[","] + BURST["z"] + POWER_DOWN
                self.assertEqual(comparable(trace), comparable(expected))
                self.assertEqual(mode_after, term.mode_before)


@unittest.skipUnless(NATIVE, "needs the native build on a POSIX system")
class NoConsole(unittest.TestCase):
    @unittest.skipUnless(can_fill_descriptor_table(), "the descriptor limit is too low")
    def test_a_terminal_beyond_what_select_can_watch_counts_as_none(self):
        term = Terminal(fill_descriptors=True)
        term.expect("\n\nNo console to read keys from. Program terminated.\n\n")
        status, _, trace, _ = term.finish()
        self.assertEqual(status, 1)
        self.assertEqual(trace, POWER_UP + POWER_DOWN)

    def test_without_a_terminal_it_refuses_and_powers_down(self):
        with tempfile.TemporaryDirectory() as work:
            trace_path = os.path.join(work, "trace.txt")
            done = subprocess.run(program("jogpad"), cwd=work, stdin=subprocess.DEVNULL,
                                  capture_output=True, start_new_session=True,
                                  env=dict(os.environ, BOARD_TRACE=trace_path), timeout=PATIENCE)
            with open(trace_path, newline="") as f:
                trace = f.read().splitlines()
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.decode("latin-1"),
                         "\n\nNo console to read keys from. Program terminated.\n\n")
        self.assertEqual(trace, POWER_UP + POWER_DOWN)


if __name__ == "__main__":
    unittest.main()
