"""Runs the built programs the way an operator would, for the end-to-end tests:
in a folder holding the sample calibration, typed input on standard input and
the simulated board's records in the environment, handing back the console
text, the exit status, standard error and the trace.

Where the programs are, and how they are started, comes from the environment:
E2E_BIN_DIR (the folder of the built programs), E2E_EXE_SUFFIX (".exe" for
Windows builds) and E2E_RUNNER (a command to start them with, such as "wine").
With E2E_NATIVE_BIN_DIR (the native build's folder) every run made by run() is
made a second time with the native program, and the two must agree on the
console text, the exit status and every board call but the waits. With
E2E_SIMULATED_BOARD=1 as well (Windows programs built on the simulated board),
those runs also write the plot and the report, and the trace, the plot and the
report must equal the native build's byte for byte.
"""

import contextlib
import difflib
import os
import re
import shlex
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass, field

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# The file fractrace reads, and the sample calibration shipped beside the
# programs: 200 steps per mm and polarity 1 on both axes, from which the tests'
# figures come (a move of 2 x 0.75 mm is 300 steps, emitted as 298 pulses).
CALIBRATION = "stepcfg2.txt"
with open(os.path.join(SOURCE, "examples", CALIBRATION), "rb") as _sample:
    SAMPLE = _sample.read()
# 20 steps per mm: at c = 0.25 every move is 10 steps, 8 pulses, so a large
# order runs long while its trace stays quick to read back.
SHORT_MOVES = b"20 1.0 1\n20 1.0 1\n"

POWER_UP = ["open 0"] + [f"clear {n}" for n in range(1, 9)] + ["set 3", "set 6"]
POWER_DOWN = ["clear 3", "clear 6"] + [f"clear {n}" for n in range(1, 9)]

# Only runs of the native build on a POSIX system can be given signals,
# terminals, FIFOs, descriptors and limits of the tests' making.
NATIVE = os.name == "posix" and not os.environ.get("E2E_EXE_SUFFIX") \
    and not os.environ.get("E2E_RUNNER")
NATIVE_ONLY = "needs the native build on a POSIX system"
# Windows builds bind the board library, which keeps none of the simulated board's
# records, but for the preview programs built on the simulated board.
SIMULATED = not os.environ.get("E2E_EXE_SUFFIX") or os.environ.get("E2E_SIMULATED_BOARD") == "1"
SIMULATED_ONLY = "Windows builds bind the board library; the records are the simulated board's"

# The simulated board's records, by the names the tests give them.
RECORDS = {"trace": "BOARD_TRACE", "plot": "BOARD_PLOT", "report": "BOARD_REPORT"}
# Seconds before a run that never ends is given up on; E2E_PATIENCE raises it for
# builds run under emulation, where the plan of an order-25 run takes minutes.
PATIENCE = int(os.environ.get("E2E_PATIENCE", "120"))
# Set for builds run under processor emulation (the 32-bit Windows one), which
# leave the accepted order-25 runs, minutes of plan each there, to the other runs.
EMULATED = os.environ.get("E2E_EMULATED") == "1"


def program(name):
    """The command line that starts the built program `name`."""
    bin_dir = os.environ.get("E2E_BIN_DIR")
    if not bin_dir:
        raise RuntimeError("E2E_BIN_DIR must name the folder of the built programs")
    exe = os.path.join(bin_dir, name + os.environ.get("E2E_EXE_SUFFIX", ""))
    return shlex.split(os.environ.get("E2E_RUNNER", "")) + [exe]


def waits_traced():
    """Whether the trace shows the waits: not when a board library writes it."""
    return os.environ.get("E2E_TRACE_WAITS", "1") == "1"


def board_env(records=None, fast=True):
    """The environment changes for a run with just the records named in
    `records` ({"trace": target, ...}; the others off), whose waits are
    counted rather than slept unless `fast` is False."""
    env = {variable: "" for variable in RECORDS.values()}
    env["BOARD_FAST"] = "1" if fast else None
    env.update({RECORDS[what]: target for what, target in (records or {}).items()})
    return env


def under_tracer(env=None):
    """env for a run under strace: the leak checker cannot work under a tracer;
    the sanitizers' other checks still do."""
    return dict(env or {}, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def environment(folder, env=None):
    """This process's environment with the trace in trace.txt of `folder`, then
    the changes `env` makes (a value of None removes the variable)."""
    run_env = dict(os.environ, BOARD_TRACE=os.path.join(folder, "trace.txt"))
    for name, value in (env or {}).items():
        if value is None:
            run_env.pop(name, None)
        else:
            run_env[name] = value
    return run_env


def shell_like(ignored=(), file_size=None, address_space=None, closed=(), user=None):
    """What a child does before it becomes the program: every signal at its
    default, as a plain shell leaves them, but those in `ignored`; no core
    files; and if given, a file-size and an address-space limit in bytes, the
    standard descriptors `closed` closed, and the user `user` with that user's
    group only."""
    import pwd
    import resource
    account = pwd.getpwnam(user) if user else None

    def prepare():
        if account:
            os.setgroups([])
            os.setgid(account.pw_gid)
            os.setuid(account.pw_uid)
        for number in range(1, signal.NSIG):
            if number in (signal.SIGKILL, signal.SIGSTOP) or 32 <= number < signal.SIGRTMIN:
                continue
            signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
        if address_space is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        for fd in closed:
            os.close(fd)
    return prepare


def start(folder, name, env=None, *, args=(), command=None, stdin=subprocess.PIPE,
          stdout=subprocess.PIPE, stderr=subprocess.PIPE, prepare=None, new_session=False):
    """Starts program `name` with `args` in `folder` and hands back the running
    process. env changes the environment as environment() does; command
    replaces the program's command line; prepare runs in the child before the
    program (shell_like() where not given)."""
    if prepare is None and os.name == "posix":
        prepare = shell_like()
    return subprocess.Popen((command or program(name)) + list(args), cwd=folder,
                            env=environment(folder, env), stdin=stdin, stdout=stdout,
                            stderr=stderr, preexec_fn=prepare, start_new_session=new_session)


# fractrace's plan, two lines on standard error before its confirmation prompt.
# Runs hand it back apart from the other messages, which tests compare whole.
PLAN_LINE = re.compile(r"^(?:Drawing|Run): [^\n]*\n", re.M)


def split_plan(errors):
    """errors without the plan's lines, and those lines."""
    return PLAN_LINE.sub("", errors), [line.rstrip("\n") for line in PLAN_LINE.findall(errors)]


@dataclass
class Run:
    console: str
    status: int  # negative for a signal, as subprocess gives it
    trace: list
    errors: str = ""  # standard error without the plan
    files: list = field(default_factory=list)  # what the run's folder held at its end
    peak: int = 0  # the run's peak resident memory in bytes, where the system tells it
    plan: list = field(default_factory=list)  # the plan's lines, from standard error
    records: dict = field(default_factory=dict)  # {"trace": bytes, ...} of a compared run


def run_in(folder, name, stdin=b"", env=None, *, hold_input=False, timeout=PATIENCE, **how):
    """Runs program `name` in `folder` to its end, started as start() starts it
    (`how` names its other arguments). stdin is bytes or an iterable of byte
    chunks, fed through a pipe for as long as the program reads and then closed
    (with hold_input, only once the program has ended), or a descriptor or file
    the program reads itself. Standard output and error are captured unless
    `how` sends them elsewhere."""
    fed = isinstance(stdin, (bytes, bytearray)) or not (isinstance(stdin, int)
                                                         or hasattr(stdin, "fileno"))
    child = start(folder, name, env, stdin=subprocess.PIPE if fed else stdin, **how)
    threads = []
    if fed:
        chunks = [stdin] if isinstance(stdin, (bytes, bytearray)) else stdin
        threads.append(_thread(_feed, child.stdin, chunks, not hold_input))
    captured = {}
    for stream, key in ((child.stdout, "console"), (child.stderr, "errors")):
        if stream is not None:
            threads.append(_thread(_collect, stream, captured, key))
    peak = _wait(child, timeout, name)
    deadline = time.monotonic() + timeout
    for thread in threads:
        thread.join(max(deadline - time.monotonic(), 0))
        if thread.is_alive():
            raise AssertionError(f"{name} ended, but something still holds its pipes open")
    if child.stdin:
        _close_quietly(child.stdin)
    trace_path = os.path.join(folder, environment(folder, env).get("BOARD_TRACE", ""))
    trace = []
    if os.path.isfile(trace_path):
        with open(trace_path, "r", newline="") as f:
            trace = f.read().splitlines()
    errors, plan = split_plan(_text(captured.get("errors")))
    return Run(_text(captured.get("console")), child.returncode, trace, errors,
               sorted(os.listdir(folder)), peak, plan)


def run(name, stdin=b"", files=None, env=None, timeout=PATIENCE):
    """Runs program `name` in a fresh folder holding `files` ({name: bytes});
    with E2E_NATIVE_BIN_DIR set, fails unless the native program does the same."""
    native_dir = os.environ.get("E2E_NATIVE_BIN_DIR")
    if native_dir and os.environ.get("E2E_SIMULATED_BOARD") == "1":
        env = dict(COMPARED_RECORDS, **(env or {}))
    for _ in range(WINE_START_TRIES):
        result = _run_in_fresh_folder(name, stdin, files, env, timeout=timeout)
        if not never_started(result):
            break
    if native_dir:
        # Without a controlling terminal, as the program under test has no console;
        # the waits are only counted, since they are not compared.
        native = _run_in_fresh_folder(name, stdin, files, dict(env or {}, BOARD_FAST="1"),
                                      timeout=timeout, command=[os.path.join(native_dir, name)],
                                      new_session=True)
        assert_same_as_native(result, native)
    return result


# Under heavy load wine now and then fails to start a program at all and says so
# on standard output. The program never ran, so nothing of ours is judged by it:
# it is started again, a few times at most.
WINE_START_FAILURE = "Application could not be started"
WINE_START_TRIES = 3


def never_started(result):
    """Whether a run under a runner (wine) failed before the program itself ran."""
    return (bool(os.environ.get("E2E_RUNNER")) and not result.trace
            and result.console.startswith(WINE_START_FAILURE))


@contextlib.contextmanager
def fresh_folder(files=None):
    """A new temporary folder holding `files` ({name: bytes}), removed on leaving."""
    with tempfile.TemporaryDirectory() as folder:
        for file_name, content in (files or {}).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(content)
        yield folder


# What the compared runs of a simulated board write beside the trace; a test's
# own setting of a record wins, and only counted waits are compared.
COMPARED_RECORDS = {"BOARD_PLOT": "plot.svg", "BOARD_REPORT": "report.json", "BOARD_FAST": "1"}


def _run_in_fresh_folder(name, stdin, files, env, **how):
    with fresh_folder(files) as work:
        result = run_in(work, name, stdin, env, **how)
        if os.environ.get("E2E_SIMULATED_BOARD") == "1":
            run_env = environment(work, env)
            for record, variable in RECORDS.items():
                path = os.path.join(work, run_env.get(variable) or "")
                if run_env.get(variable) and os.path.isfile(path):
                    with open(path, "rb") as f:
                        result.records[record] = f.read()
        return result


def _thread(target, *args):
    thread = threading.Thread(target=target, args=args, daemon=True)
    thread.start()
    return thread


def _feed(pipe, chunks, close):
    """Writes chunks into the program's standard input, as long as it reads."""
    try:
        for chunk in chunks:
            pipe.write(chunk)
        pipe.flush()
        if close:
            pipe.close()
    except BrokenPipeError:
        pass  # it has stopped reading: refused, or decided on the start of a word


def _close_quietly(pipe):
    try:
        pipe.close()
    except (BrokenPipeError, ValueError):
        pass


def _collect(stream, captured, key):
    captured[key] = stream.read()
    stream.close()


def _text(data):
    return (data or b"").decode("latin-1").replace("\r\n", "\n")


def _wait(child, timeout, name):
    """Waits for the child's end; returns its peak resident memory in bytes (0
    where the system does not tell it). Fails if it has not ended in time."""
    deadline = time.monotonic() + timeout
    while True:
        if hasattr(os, "wait4"):
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                child.returncode = os.waitstatus_to_exitcode(status)
                return usage.ru_maxrss * 1024
        elif child.poll() is not None:
            return 0
        if time.monotonic() > deadline:
            child.kill()
            child.wait()
            raise AssertionError(f"{name} did not end within {timeout} s")
        time.sleep(0.005)


class Scratch(unittest.TestCase):
    """A scratch folder for each test, holding the sample calibration, and the
    programs run in it."""

    def setUp(self):
        folders = contextlib.ExitStack()
        self.addCleanup(folders.close)
        self.dir = folders.enter_context(fresh_folder({CALIBRATION: SAMPLE}))

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, content):
        with open(self.path(name), "wb") as f:
            f.write(content)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def remove(self, *names):
        """Removes what an earlier run in the folder left under these names."""
        for name in names:
            if os.path.lexists(self.path(name)):
                os.remove(self.path(name))

    def files(self):
        return sorted(os.listdir(self.dir))

    def run_program(self, name, stdin=b"", env=None, **how):
        """Runs program `name` here to its end; see run_in()."""
        return run_in(self.dir, name, stdin, env, **how)

    def start_program(self, name, env=None, **how):
        """Starts program `name` here; see start()."""
        return start(self.dir, name, env, **how)


def wait_until(condition, what, patience=20):
    """Returns once condition() holds; fails after `patience` seconds."""
    deadline = time.monotonic() + patience
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"never saw {what}")
        time.sleep(0.005)


def queued(fd):
    """Bytes waiting in the pipe or FIFO whose read end is fd."""
    import array
    import fcntl
    import termios
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


def read_to_end(fd):
    """Everything fd delivers until its writers are gone. A terminal's master
    ends with EIO instead, once nobody has the terminal open any more."""
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk


def unfinished_record_size(pid, folder):
    """The size of the largest new record file that the running program `pid`
    holds open in `folder` and has not yet put in place (on Linux, a file with
    no name; elsewhere, a hidden one), or -1 while there is none."""
    folder = os.path.realpath(folder)
    largest = -1
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
            if os.path.dirname(target) != folder:
                continue
            name = os.path.basename(target)
            if target.endswith(" (deleted)") or name.startswith("."):
                largest = max(largest, os.stat(os.path.join(fd_dir, fd)).st_size)
        except OSError:
            continue  # closed meanwhile
    return largest


def pulses(output, count, ms=0):
    """The trace of `count` step pulses on `output` with waits of `ms`."""
    return [f"set {output}", f"wait {ms}", f"clear {output}", f"wait {ms}"] * count


def without_waits(trace):
    return [line for line in trace if not line.startswith("wait ")]


def summarise(trace):
    """Folds runs of identical step pulses into one line, so that a difference
    in a long trace shows as a readable difference of a few lines."""
    out = []
    i = 0
    while i < len(trace):
        line = trace[i]
        if line.startswith("set "):
            output = line.split()[1]
            waits = i + 1 < len(trace) and trace[i + 1].startswith("wait ")
            unit = ([line, trace[i + 1], f"clear {output}", trace[i + 1]] if waits
                    else [line, f"clear {output}"])
            count = 0
            while trace[i:i + len(unit)] == unit:
                count += 1
                i += len(unit)
            if count >= 2:
                shown = f"pulse {output}" + (f" {trace[i - 1]}" if waits else "")
                out.append(f"{shown} x{count}")
                continue
            i -= count * len(unit)
        out.append(line)
        i += 1
    return out


def comparable(trace):
    """The trace as the running backend can show it, folded for reading."""
    return summarise(trace if waits_traced() else without_waits(trace))


def assert_same_as_native(result, native):
    """Fails, showing where, unless a run did what the native build's run did;
    the waits are left out, since a board library cannot see them."""
    problems = []
    if result.console != native.console:
        problems.append("console text differs from the native build's:\n"
                        + _diff(native.console.splitlines(), result.console.splitlines()))
    if result.status != native.status:
        problems.append(f"exit status {result.status}, native {native.status}")
    plan, native_plan = (re.sub(r"about \S+ at", "about at", "\n".join(p)) for p in (result.plan,
                                                                                   native.plan))
    if plan != native_plan:
        problems.append(f"plan differs from the native build's:\n{plan}\nnative:\n{native_plan}")
    calls, native_calls = without_waits(result.trace), without_waits(native.trace)
    if calls != native_calls:
        first = next((i for i, pair in enumerate(zip(calls, native_calls)) if pair[0] != pair[1]),
                     min(len(calls), len(native_calls)))
        problems.append(f"board calls differ from the native build's from call {first + 1} on:\n"
                        + _diff(summarise(native_calls), summarise(calls)))
    for record in sorted(set(result.records) | set(native.records)):
        ours, theirs = result.records.get(record), native.records.get(record)
        if ours != theirs:
            problems.append(f"the {record} differs from the native build's: "
                            + _first_difference(theirs, ours))
    if problems:
        raise AssertionError("\n".join(problems))


def _first_difference(native, data):
    if native is None or data is None:
        return "only one of them wrote it"
    at = next((i for i, pair in enumerate(zip(native, data)) if pair[0] != pair[1]),
              min(len(native), len(data)))
    return (f"first at byte {at}: {data[at:at + 40]!r}, native {native[at:at + 40]!r} "
            f"({len(data)} bytes, native {len(native)})")


def assert_same_lines(test, lines, expected, what):
    """Fails `test` at the first line where `lines` and `expected` differ, with
    that line of each and both lengths: a whole diff of long traces would take
    minutes to make and say no more."""
    if lines == expected:
        return
    first = next((i for i, pair in enumerate(zip(lines, expected)) if pair[0] != pair[1]),
                 min(len(lines), len(expected)))
    shown = [s[first] if first < len(s) else "(end)" for s in (lines, expected)]
    test.fail(f"{what} differs first at line {first + 1}: {shown[0]!r}, expected {shown[1]!r} "
              f"({len(lines)} lines, expected {len(expected)})")


def _diff(native_lines, lines):
    shown = list(difflib.unified_diff(native_lines, lines, "native", "this build", lineterm="", n=2))
    return "\n".join(shown[:60] + (["..."] if len(shown) > 60 else []))
