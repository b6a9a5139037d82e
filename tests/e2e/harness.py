"""Runs a built program the way an operator would: in a scratch directory with
its calibration file, typed input on standard input and the simulated board's
trace, and hands back the console text, the exit status and the trace.

Where the programs are, and how they are started, comes from the environment:
E2E_BIN_DIR (the folder of the built programs), E2E_EXE_SUFFIX (".exe" for
Windows builds) and E2E_RUNNER (a command to start them with, such as "wine").
With E2E_NATIVE_BIN_DIR (the native build's folder) every run is made a second
time with the native program, and the two must agree on the console text, the
exit status and every board call but the waits.
"""

import difflib

import os
import shlex
import subprocess
import tempfile
from dataclasses import dataclass, field

POWER_UP = ["open 0"] + [f"clear {n}" for n in range(1, 9)] + ["set 3", "set 6"]
POWER_DOWN = ["clear 3", "clear 6"] + [f"clear {n}" for n in range(1, 9)]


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


@dataclass
class Run:
    console: str
    status: int
    trace: list
    errors: str = ""
    files: list = field(default_factory=list)  # what the run's folder held at its end


def run(name, stdin=b"", files=None, env=None, timeout=120):
    """Runs program `name` in a fresh directory holding `files` ({name: bytes});
    with E2E_NATIVE_BIN_DIR set, fails unless the native program does the same."""
    for _ in range(WINE_START_TRIES):
        result = run_command(program(name), stdin, files, env, timeout)
        if not never_started(result):
            break
    native_dir = os.environ.get("E2E_NATIVE_BIN_DIR")
    if native_dir:
        # Without a controlling terminal, as the program under test has no console;
        # the waits are only counted, since they are not compared.
        native = run_command([os.path.join(native_dir, name)], stdin, files,
                             dict(env or {}, BOARD_FAST="1"), timeout, new_session=True)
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


def run_command(command, stdin, files, env, timeout, new_session=False):
    with tempfile.TemporaryDirectory() as work:
        for file_name, content in (files or {}).items():
            with open(os.path.join(work, file_name), "wb") as f:
                f.write(content)
        trace_path = os.path.join(work, "trace.txt")
        run_env = dict(os.environ)
        run_env["BOARD_TRACE"] = trace_path
        run_env.update(env or {})
        trace_path = run_env["BOARD_TRACE"]
        done = subprocess.run(command, cwd=work, input=stdin, capture_output=True,
                              env=run_env, timeout=timeout, start_new_session=new_session)
        trace = []
        if os.path.exists(trace_path):
            with open(trace_path, "r", newline="") as f:
                trace = f.read().splitlines()
        console = done.stdout.decode("latin-1").replace("\r\n", "\n")
        errors = done.stderr.decode("latin-1").replace("\r\n", "\n")
        return Run(console, done.returncode, trace, errors, sorted(os.listdir(work)))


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
    calls, native_calls = without_waits(result.trace), without_waits(native.trace)
    if calls != native_calls:
        first = next((i for i, pair in enumerate(zip(calls, native_calls)) if pair[0] != pair[1]),
                     min(len(calls), len(native_calls)))
        problems.append(f"board calls differ from the native build's from call {first + 1} on:\n"
                        + _diff(summarise(native_calls), summarise(calls)))
    if problems:
        raise AssertionError("\n".join(problems))


def _diff(native_lines, lines):
    shown = list(difflib.unified_diff(native_lines, lines, "native", "this build", lineterm="", n=2))
    return "\n".join(shown[:60] + (["..."] if len(shown) > 60 else []))
