"""End-to-end facts about jogpad: key bytes typed into its terminal in; console
text, exit status, board trace and the terminal's mode out.

jogpad reads the controlling terminal itself, so each run gets a pseudo-terminal
of its own and is started the way an interactive shell starts a job: in its own
process group, in the foreground, below a session leader."""

import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import termios
import unittest

from harness import NATIVE, NATIVE_ONLY, POWER_DOWN, POWER_UP, Scratch, comparable, queued, wait_until
from terminal import BURST, KEY_CASES, Terminal, can_fill_descriptor_table, jog
from texts import CLOSING, JOG_START as START, NO_CONSOLE, counts, stalled

# Bursts enough for a trace file's buffer to go out among them.
BURSTS_PAST_A_BUFFER = 400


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


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class Keys(unittest.TestCase):
    """Keys typed ahead are handled one code at a time, in order, after the
    start-up text; p ends with power-down and the closing line."""

    def test_key_table(self):
        for what, keys, bursts, lines in KEY_CASES:
            with self.subTest(what):
                status, console, trace, mode_kept = jog(keys)
                self.assertEqual(status, 0)
                self.assertEqual(console, START + "".join(lines) + CLOSING)
                expected = POWER_UP + [c for key in bursts for c in BURST[key]] + POWER_DOWN
                self.assertEqual(comparable(trace), comparable(expected))
                self.assertTrue(mode_kept, "the terminal's mode is given back")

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


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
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
        # 400 bursts of 2,800 bytes of trace: the trace's buffer (1 MiB for a
        # file) goes out in the middle, past the limit.
        term.type("a" * BURSTS_PAST_A_BUFFER + "p")
        term.expect(CLOSING)
        status, console, trace, mode_after = term.finish()
        self.assertEqual(status, 1)
        self.assertEqual(mode_after, term.mode_before)
        message = (f"Board trace: writing {term.trace_path} failed (File too large); "
                   f"{term.trace_path} is left as it was.\n")
        self.assertEqual(console.count(message), 1)
        bursts = "".join(counts(0, -100 * i) for i in range(1, BURSTS_PAST_A_BUFFER + 1))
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

    @unittest.skipUnless(os.path.exists("/proc/self/stat"), "needs /proc to see a stop")
    def test_a_stop_it_did_not_see_gives_key_mode_back_on_resume(self):
        # As under a shell that keeps no job's terminal modes: stopped by a
        # signal jogpad cannot catch, the terminal made sane at the prompt, and
        # the job resumed in the foreground.
        if shutil.which("stty") is None:
            self.skipTest("the terminal is made sane with stty")
        term = Terminal()
        term.expect(START)
        os.kill(term.pid, signal.SIGSTOP)
        wait_until(term.stopped, "jogpad stopped")
        subprocess.run(["stty", "sane"], stdin=term.slave, check=True)
        self.assertTrue(term.mode()[3] & termios.ICANON)
        os.kill(term.pid, signal.SIGCONT)
        wait_until(lambda: not term.mode()[3] & termios.ICANON, "keys taken over again")
        self.assertFalse(term.mode()[3] & termios.ECHO)
        term.type("ap")
        term.expect(CLOSING)
        status, console, trace, _ = term.finish()
        self.assertEqual(status, 0)
        self.assertEqual(console, START + counts(0, -100) + CLOSING)
        self.assertEqual(comparable(trace), comparable(POWER_UP + BURST["a"] + POWER_DOWN))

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


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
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


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class NoConsole(Scratch):
    @unittest.skipUnless(can_fill_descriptor_table(), "the descriptor limit is too low")
    def test_a_terminal_beyond_what_select_can_watch_counts_as_none(self):
        term = Terminal(fill_descriptors=True)
        term.expect(NO_CONSOLE)
        status, _, trace, _ = term.finish()
        self.assertEqual(status, 1)
        self.assertEqual(trace, POWER_UP + POWER_DOWN)

    def test_without_a_terminal_it_refuses_and_powers_down(self):
        result = self.run_program("jogpad", subprocess.DEVNULL, new_session=True)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.console, NO_CONSOLE)
        self.assertEqual(result.trace, POWER_UP + POWER_DOWN)

if __name__ == "__main__":
    unittest.main()
