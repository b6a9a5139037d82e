"""Cross-builds the Windows programs and proves them, for the native test run.

  check_windows_builds.py build SOURCE_DIR   configure and build both MinGW
      presets with their release zips, then check import tables and zips;
  check_windows_builds.py wine ARCH SOURCE_DIR NATIVE_BIN_DIR [BUILD_DIR]
      run the end-to-end cases against that build (x86 or x64; by default the
      preset's, SOURCE_DIR/build/mingw-ARCH) under wine with the stand-in board
      library, each run also made with the native programs in NATIVE_BIN_DIR,
      whose console text, status and board calls it must match; then the
      preview programs on the simulated board, whose trace, plot and report
      must also equal the native build's byte for byte.

Exits 77 (reported as skipped) with a plain message when the tools are missing,
also written to the file SKIP_REASON_FILE names, if set.
"""

import glob
import os
import shlex
import shutil
import subprocess
import sys

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
# Starts a command in which 32-bit x86 Linux programs run under emulation.
EMULATION = os.path.join(HERE, "with_i386_emulation.sh")
PRELOADER = "/usr/lib/wine/wine-preloader"
ARCHES = {"x86": ("i686-w64-mingw32", "win32"), "x64": ("x86_64-w64-mingw32", "win64")}
# End-to-end modules whose cases run under wine; every other one is named as not run.
WINE_MODULES = ["test_fractrace", "test_plan"]
# The cases for wine alone (wine_test_*.py) that the preview programs run too,
# beside their own (preview_test_*.py); the others need the stand-in board
# library or a program of their own.
PREVIEW_WINE_MODULES = ["wine_test_jogpad", "wine_test_x87_cases"]
# End-to-end modules the preview programs leave to the 64-bit run: under
# processor emulation a second pass of the plan's order-25 cases (2^30
# iterations counted before the prompt) would take longer than the rest.
PREVIEW_X64_ONLY = ["test_plan"]


def skip(message):
    print("SKIPPED: " + message)
    # ctest's summary shows it from there (tests/suite/skip_reasons.cmake).
    reason_file = os.environ.get("SKIP_REASON_FILE")
    if reason_file:
        os.makedirs(os.path.dirname(reason_file), exist_ok=True)
        with open(reason_file, "w") as f:
            f.write(message + "\n")
    sys.exit(SKIPPED)


def step(command, cwd, env=None):
    print("+ " + " ".join(command), flush=True)
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    print(done.stdout, end="", flush=True)
    if done.returncode != 0:
        sys.exit("failed: " + " ".join(command))
    return done.stdout


def build(source):
    missing = [tool for triple, _ in ARCHES.values()
               for tool in (triple + "-g++", triple + "-dlltool", triple + "-objdump")
               if shutil.which(tool) is None]
    if missing:
        skip("the MinGW-w64 cross compilers are not installed (missing %s); "
             ".ci/run installs them" % ", ".join(missing))
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")
    for arch, (triple, zip_arch) in ARCHES.items():
        preset = "mingw-" + arch
        step([cmake, "--preset", preset], source)
        output = step([cmake, "--build", "--preset", preset], source)
        if "warning" in output.lower():
            sys.exit("the %s build printed warnings" % preset)
        step([cmake, "--build", "--preset", preset, "--target", "package"], source)
        env = dict(os.environ, WIN_BUILD_DIR=os.path.join(source, "build", preset),
                   WIN_OBJDUMP=triple + "-objdump", WIN_ARCH=zip_arch,
                   PYTHONDONTWRITEBYTECODE="1")
        step([sys.executable, "-m", "unittest", "-v", "test_windows_build"],
             HERE, env)


def works(command):
    try:
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def x64_runner():
    """The command that starts a 64-bit program under wine, as (wrapper, loader), or None."""
    # `wine` starts both kinds where the 32-bit loader runs; where the kernel
    # refuses 32-bit Linux programs only the 64-bit loader is left.
    if shutil.which("wine") and works(["wine", "--version"]):
        return [], "wine"
    for loader in ("wine64", "/usr/lib/wine/wine64", "/usr/lib64/wine/wine64"):
        if shutil.which(loader) and works([loader, "--version"]):
            return [], shutil.which(loader)
    return None


def x86_runner():
    """The command that starts a 32-bit program under wine, as (wrapper, loader);
    skips when there is none.

    The 32-bit wine loader is an i386 Linux program. It runs in a namespace of
    its own where a private binfmt_misc hands it to qemu-i386-static, so the
    same runs happen whether or not the kernel itself runs 32-bit programs."""
    refusal = emulation_refusal()
    if refusal is None:
        return [EMULATION], "wine"
    if works(["wine", "--version"]):
        print("NOTE: %s; this kernel runs 32-bit programs itself, so wine runs directly"
              % refusal, flush=True)
        return [], "wine"
    skip(refusal)


def emulation_refusal():
    """None when the 32-bit wine loader starts under emulation, else why not."""
    if not os.path.exists(PRELOADER):
        # Under qemu-i386 wine cannot map its shared user data without it.
        return "%s is missing (Debian package wine32-preloader:i386; .ci/run installs it)" \
            % PRELOADER
    probe = subprocess.run([EMULATION, "wine", "--version"], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=120)
    if probe.returncode == 0:
        return None
    if probe.returncode != SKIPPED:
        sys.exit("the 32-bit wine loader fails under emulation:\n" + probe.stdout + probe.stderr)
    return probe.stderr.strip().replace("SKIPPED: ", "", 1)


class WineSession:
    """A wine prefix of the build's own with its server and services kept up
    for the whole suite. Started with their output in a log file: a server or
    service that inherited a test's pipes would hold them open, so every run
    would wait for it to quit."""

    def __init__(self, wrapper, loader, env, log_path):
        self.wrapper = wrapper
        self.loader = loader
        self.server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
        self.env = env
        self.log_path = log_path

    def _start(self, command):
        with open(self.log_path, "a") as log:
            done = subprocess.run(self.wrapper + command, env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=subprocess.STDOUT, timeout=900)
        if done.returncode != 0:
            with open(self.log_path) as log:
                print(log.read())
            sys.exit("failed: " + " ".join(self.wrapper + command))

    def __enter__(self):
        prefix = self.env["WINEPREFIX"]
        fresh = not os.path.exists(os.path.join(prefix, "system.reg"))
        os.makedirs(prefix, exist_ok=True)
        open(self.log_path, "w").close()
        self._stop()  # one left over from an interrupted run would refuse a second
        # Kept up between runs; should the suite be killed, it still quits
        # five minutes after the last program.
        self._start([self.server, "-p300"])
        self._start([self.loader, "wineboot"] + (["-i"] if fresh else []))
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _stop(self):
        """Ends the services and the server; the prefix stays for the next run."""
        subprocess.run(self.wrapper + [self.server, "-k"], env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True)
        subprocess.run(self.wrapper + [self.server, "-w"], env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True)


def wine(arch, source, native_bin, build_dir):
    if shutil.which("wine") is None and shutil.which("wine64") is None:
        skip("wine is not installed; .ci/run installs it")
    if not os.path.exists(os.path.join(native_bin, "fractrace")):
        sys.exit("no native build in %s to compare with" % native_bin)
    if arch == "x86":
        wrapper, loader = x86_runner()
    else:
        found = x64_runner()
        if found is None:
            skip("the 64-bit wine loader does not start")
        wrapper, loader = found
    runner = wrapper + [loader]
    programs = glob.glob(os.path.join(build_dir, "bin", "*.exe"))
    previews = glob.glob(os.path.join(build_dir, "bin", "preview", "*.exe"))
    library = os.path.join(build_dir, "standin_board", "K8055D.DLL")
    if not programs or not previews or not os.path.exists(library):
        sys.exit("no %s build to run: the windows_builds test makes it" % arch)

    # The programs and the stand-in library together, away from the build
    # output; the preview programs in a folder with no board library at all.
    run_dir = fresh_run_folder(build_dir, "wine-run", programs + [library])
    preview_dir = fresh_run_folder(build_dir, "wine-run-preview", previews)

    env = dict(os.environ, WINEPREFIX=os.path.join(source, "build", "wineprefix-" + arch),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               E2E_BIN_DIR=run_dir, E2E_EXE_SUFFIX=".exe", E2E_RUNNER=shlex.join(runner),
               E2E_TRACE_WAITS="0", E2E_NATIVE_BIN_DIR=native_bin,
               # The 32-bit loader runs under processor emulation.
               E2E_PATIENCE="900" if arch == "x86" else "120",
               E2E_EMULATED="1" if arch == "x86" else "0",
               PYTHONDONTWRITEBYTECODE="1")
    # The preview programs trace every wait themselves.
    preview_env = dict(env, E2E_BIN_DIR=preview_dir, E2E_TRACE_WAITS="1", E2E_SIMULATED_BOARD="1")
    print("Windows %s programs run as: %s PROGRAM.exe; every run is compared with the "
          "native build in %s" % (arch, shlex.join(runner), native_bin), flush=True)
    with WineSession(wrapper, loader, env, os.path.join(build_dir, "wine.log")):
        e2e = os.path.join(source, "tests", "e2e")
        present = sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(e2e, "test_*.py")))
        for module in present:
            if module not in WINE_MODULES:
                print("NOT RUN under wine: %s (not in WINE_MODULES of %s)"
                      % (module, os.path.basename(__file__)))
        modules = [m for m in WINE_MODULES if m in present]
        # Cases for wine alone, next to this script.
        own = modules_here("wine_test_*.py")
        step([sys.executable, "-m", "unittest", "-v"] + modules, e2e, env)
        step([sys.executable, "-m", "unittest", "-v"] + own, HERE, env)
        print("The preview programs, on the simulated board:", flush=True)
        preview_modules = modules
        if arch == "x86":
            preview_modules = [m for m in modules if m not in PREVIEW_X64_ONLY]
            for module in sorted(set(modules) - set(preview_modules)):
                print("NOT RUN for the 32-bit preview programs: %s (in PREVIEW_X64_ONLY; "
                      "the 64-bit run has it)" % module)
        step([sys.executable, "-m", "unittest", "-v"] + preview_modules, e2e, preview_env)
        preview_own = [m for m in own if m in PREVIEW_WINE_MODULES] + modules_here("preview_test_*.py")
        step([sys.executable, "-m", "unittest", "-v"] + preview_own, HERE, preview_env)


def modules_here(pattern):
    return sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(HERE, pattern)))


def fresh_run_folder(build_dir, name, files):
    """A new folder `name` in build_dir holding copies of `files`."""
    folder = os.path.join(build_dir, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for path in files:
        shutil.copy2(path, folder)
    return folder


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "build":
        build(os.path.abspath(sys.argv[2]))
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "wine" and sys.argv[2] in ARCHES:
        source = os.path.abspath(sys.argv[3])
        build_dir = sys.argv[5] if len(sys.argv) == 6 else os.path.join(
            source, "build", "mingw-" + sys.argv[2])
        wine(sys.argv[2], source, os.path.abspath(sys.argv[4]), os.path.abspath(build_dir))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
