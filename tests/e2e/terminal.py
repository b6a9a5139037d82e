"""jogpad on a pseudo-terminal of its own, for the tests that type into it:
the driver, started the way an interactive shell starts a job (in its own
process group, in the foreground, below a session leader), and the jog keys
with the board calls of the burst each makes. POSIX only."""

import fcntl
import os
import select
import signal
import tempfile
import termios
import time

from harness import environment, program, pulses, read_to_end, shell_like
from texts import CLOSING, JOG_START, counts

# The board calls of one burst per key: direction once, then 100 pulses with wait 0.
BURST = {
    "a": ["set 2"] + pulses(1, 100),
    "z": ["clear 2"] + pulses(1, 100),
    ".": ["set 5"] + pulses(4, 100),
    ",": ["clear 5"] + pulses(4, 100),
}

# Keys typed ahead are handled one code at a time, in order.
KEY_CASES = [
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

# A descriptor select() can watch is below this; the C library's FD_SETSIZE.
SELECT_LIMIT = 1024


def can_fill_descriptor_table():
    import resource
    return resource.getrlimit(resource.RLIMIT_NOFILE)[1] >= SELECT_LIMIT + 64


def fill_descriptor_table(source):
    """Leaves jogpad no descriptor below SELECT_LIMIT free, and room above it."""
    import resource
    resource.setrlimit(resource.RLIMIT_NOFILE, (SELECT_LIMIT + 64, SELECT_LIMIT + 64))
    for fd in range(3, SELECT_LIMIT):
        os.dup2(source, fd, inheritable=True)


class Terminal:
    """One jogpad run on a pseudo-terminal; the test holds the master side
    (the keyboard and the screen) and a slave descriptor to read the mode."""

    def __init__(self, hangup="default", fill_descriptors=False, trace=None, file_size=None,
                 old_trace=None, typed_ahead="", env=None, command=None, console_pipe=False,
                 patience=5):
        """trace: where BOARD_TRACE points (trace.txt in the run's folder by
        default); file_size: a file-size limit in bytes for the run; old_trace:
        what the trace file holds before the run; typed_ahead: keys typed before
        jogpad starts; env: further changes to its environment; command: what
        to start instead of the built jogpad; console_pipe: standard output goes
        to a pipe the test reads as the screen, while the terminal's own output
        is read and dropped; patience: seconds before a run that never answers
        is given up on."""
        self.work = tempfile.TemporaryDirectory()
        self.trace_path = trace or os.path.join(self.work.name, "trace.txt")
        if old_trace is not None:
            with open(self.trace_path, "wb") as f:
                f.write(old_trace)
        self.env = environment(self.work.name, dict({"BOARD_TRACE": self.trace_path}, **(env or {})))
        self.command = command or program("jogpad")
        self.file_size = file_size
        self.patience = patience
        self.files_left = None
        self.master, self.slave = os.openpty()
        self.console_read, console_write = os.pipe() if console_pipe else (None, None)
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
                self._lead(pid_write, hangup, fill_descriptors, console_write)
            finally:
                os._exit(127)
        os.close(pid_write)
        if console_write is not None:
            os.close(console_write)
        with os.fdopen(pid_read) as pid_pipe:
            self.pid = int(pid_pipe.read())

    def _lead(self, pid_write, hangup, fill_descriptors, console_write):
        """The session leader: owns the terminal, runs jogpad as its foreground
        job and ends with jogpad's status (128 + signal for a signal).

        hangup is what jogpad is started with for SIGHUP: "default", "ignored"
        (as under nohup) or "blocked" (held back, so that a hang-up reaches
        jogpad only as the end of its terminal, never as the signal)."""
        os.close(self.master)
        if self.console_read is not None:
            os.close(self.console_read)
        os.setsid()
        fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
        # The leader outlives a hang-up to report jogpad's end.
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        as_a_job = shell_like(ignored=(signal.SIGHUP,) if hangup == "ignored" else (),
                              file_size=self.file_size)
        child = os.fork()
        if child == 0:
            try:
                os.setpgid(0, 0)
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                os.tcsetpgrp(self.slave, os.getpgrp())
                # What a shell hands a job: default dispositions but for ignored hang-ups.
                as_a_job()
                if hangup == "blocked":
                    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                if console_write is not None:
                    os.dup2(console_write, 1)
                if fill_descriptors:
                    fill_descriptor_table(0)
                os.chdir(self.work.name)
                os.execvpe(self.command[0], self.command, self.env)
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

    def _read(self, left, master=True):
        """Reads what comes within `left` seconds; False if nothing did."""
        sources = ([self.master] if master else []) \
            + ([self.console_read] if self.console_read is not None else [])
        if not sources:
            time.sleep(max(left, 0))
            return False
        ready = select.select(sources, [], [], max(left, 0))[0]
        for fd in ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # EIO: nobody has the terminal open any more
                chunk = b""
            if fd == self.console_read or self.console_read is None:
                self.screen += chunk
        return bool(ready)

    def expect(self, text):
        """Reads the screen until it ends with `text`."""
        self._expect(lambda: self.console().endswith(text), text)

    def expect_shown(self, text):
        """Reads the screen until it holds `text` anywhere."""
        self._expect(lambda: text in self.console(), text)

    def _expect(self, seen, text):
        deadline = time.monotonic() + self.patience
        while not seen():
            left = deadline - time.monotonic()
            if left <= 0 or not self._read(left):
                raise AssertionError(f"screen never showed {text!r}; it shows {self.console()!r}")

    def mode(self):
        return termios.tcgetattr(self.slave)

    def finish(self, hung_up=False):
        """Waits for the end; returns (status, console, trace, terminal mode
        after). The status is negative for a signal, as subprocess gives it."""
        deadline = time.monotonic() + self.patience
        while True:
            done, status = os.waitpid(self.leader, os.WNOHANG)
            if done:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.leader, 0)
                raise AssertionError(f"jogpad did not end; screen: {self.console()!r}")
            # Read meanwhile, so that no output of the run waits on a full terminal or pipe.
            self._read(0.02, master=not hung_up)
        code = os.waitstatus_to_exitcode(status)
        mode_after = None if hung_up else self.mode()
        os.close(self.slave)
        if not hung_up:
            if self.console_read is None:
                # With every slave closed the screen ends: read it to the last byte.
                self.screen += read_to_end(self.master)
            os.close(self.master)
        if self.console_read is not None:
            self.screen += read_to_end(self.console_read)
            os.close(self.console_read)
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


def jog(keys, **terminal):
    """Types `keys` and then p into a jogpad on a Terminal(**terminal) once its
    instructions are out; returns its status, console text and trace, and
    whether the terminal's mode after it is the mode before."""
    term = Terminal(**terminal)
    term.expect(JOG_START)
    term.type(keys + "p")
    term.expect(CLOSING)
    status, console, trace, mode_after = term.finish()
    return status, console, trace, mode_after == term.mode_before
