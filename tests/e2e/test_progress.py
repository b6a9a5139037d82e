"""fractrace's status line during the run: drawn on standard error when that is
a terminal, its share rising to 100 %, and erased at the end and when a signal
ends the run, so the terminal reads as if there had been none; never drawn on a
pipe. Standard output stays the dialogue, byte for byte."""

import os
import re
import signal
import subprocess
import threading
import unittest

from harness import NATIVE, NATIVE_ONLY, SHORT_MOVES, Scratch, board_env, split_plan, wait_until
from texts import CLOSING, dialogue

STATUS = re.compile(rb"\r *(\d+)% (\d+):(\d\d):(\d\d) gone, (\d+):(\d\d):(\d\d) left")
ERASE = b"\r\x1b[K"


def screen(transcript):
    """The lines a terminal shows after transcript: carriage return, line feed
    and erase-to-end-of-line as a terminal takes them."""
    lines, line, column = [], bytearray(), 0
    for token in re.split(rb"(\r|\n|\x1b\[K)", transcript):
        if token == b"\r":
            column = 0
        elif token == b"\n":
            lines.append(bytes(line))
            line, column = bytearray(), 0
        elif token == b"\x1b[K":
            del line[column:]
        else:
            line[column:column + len(token)] = token
            column += len(token)
    return lines + [bytes(line)]


def console(n, c, delay, x=(20, 1.0, 1), y=(20, 1.0, 1)):
    m = 1 << (n + 5)
    counts = "".join("%8d\n" % i for i in range(128, m, 128)) + "%8d\n" % m
    return dialogue(n, c, delay, x, y) + "\n\n" + counts + CLOSING


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class StatusLine(Scratch):
    def setUp(self):
        super().setUp()
        self.write("stepcfg2.txt", SHORT_MOVES)

    def start_on_terminal(self, answers, console_too=False, env=None):
        """fractrace with standard error (and with console_too standard output)
        on a new pseudo-terminal; returns the child, the master side and a
        thread reading the master into self.screen_bytes."""
        master, slave = os.openpty()
        child = self.start_program("fractrace", dict(board_env(), **{"TERM": "xterm", **(env or {})}),
                                   stdout=slave if console_too else subprocess.PIPE, stderr=slave)
        os.close(slave)
        self.chunks = []
        reader = threading.Thread(target=self.read_terminal, args=(master,))
        reader.start()
        child.stdin.write(answers)
        child.stdin.close()
        return child, master, reader

    def read_terminal(self, master):
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return  # EIO: nobody has the terminal open any more
            if not chunk:
                return
            self.chunks.append(chunk)

    def shown(self):
        return b"".join(self.chunks)

    def finish(self, child, master, reader):
        out = child.stdout.read() if child.stdout else b""
        child.wait(60)
        reader.join(60)
        os.close(master)
        # The terminal turns line ends into carriage return and line feed.
        return child.returncode, out, self.shown().replace(b"\r\n", b"\n")

    def test_drawn_rising_to_100_and_erased_at_the_end(self):
        # A fast run of order 14: the line is drawn at its start and at the end.
        child, master, reader = self.start_on_terminal(b"14 0.25 0 Y\n", env={"BOARD_FAST": "1"})
        status, out, shown = self.finish(child, master, reader)
        self.assertEqual(status, 0)
        self.assertEqual(out.decode(), console(14, 0.25, 0))
        shares = [int(found.group(1)) for found in STATUS.finditer(shown)]
        self.assertGreaterEqual(len(shares), 2, shown[-300:])
        self.assertEqual(shares, sorted(shares))
        self.assertEqual(shares[-1], 100)
        self.assertTrue(shown.endswith(ERASE), shown[-80:])
        # What is left on the terminal is the plan, and nothing of the status line.
        lines = [line for line in screen(shown) if line]
        self.assertEqual(len(lines), 2)
        self.assertEqual(split_plan(b"\n".join(lines).decode() + "\n")[0], "")

    def test_one_terminal_for_both_reads_as_the_console_alone(self):
        # Slept waits of 1 ms: a run of some seconds, the line drawn several times
        # between the console's count lines.
        child, master, reader = self.start_on_terminal(b"3 0.25 1 Y\n", console_too=True)
        status, _, shown = self.finish(child, master, reader)
        self.assertEqual(status, 0)
        self.assertIsNotNone(STATUS.search(shown))
        expected = console(3, 0.25, 1).encode()
        left = b"\n".join(screen(shown))
        rest, plan = split_plan(left.decode())
        self.assertEqual(len(plan), 2)
        self.assertEqual(rest, expected.decode())

    def test_redrawn_while_one_long_move_runs(self):
        # One Y move of 1000 steps, 998 pulses at 1 ms a wait: two seconds in
        # a single move, which the line must not sit out.
        child, master, reader = self.start_on_terminal(b"-3 25 1 Y\n", env={"BOARD_FAST": "0"})
        status, out, shown = self.finish(child, master, reader)
        self.assertEqual(status, 0)
        self.assertEqual(out.decode(), console(-3, 25, 1))
        shares = [int(found.group(1)) for found in STATUS.finditer(shown)]
        self.assertEqual(shares, sorted(shares))
        # About eight drawings a quarter second apart while the move runs.
        self.assertGreaterEqual(len({share for share in shares if 0 < share < 100}), 3, shares)

    def test_erased_when_a_signal_ends_the_run(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                child, master, reader = self.start_on_terminal(b"22 0.25 0 Y\n",
                                                               env={"BOARD_FAST": "1"})
                wait_until(lambda: STATUS.search(self.shown()), "the status line", 60)
                child.send_signal(sig)
                status, _, shown = self.finish(child, master, reader)
                self.assertEqual(status, -sig)
                self.assertIsNotNone(STATUS.search(shown))
                self.assertTrue(shown.endswith(ERASE), shown[-80:])
                self.assertEqual(screen(shown)[-1], b"")

    def test_not_drawn_on_a_pipe_nor_a_dumb_terminal(self):
        piped = self.run_program("fractrace", b"14 0.25 0 Y\n", board_env())
        self.assertEqual((piped.status, piped.errors), (0, ""))
        self.assertEqual(len(piped.plan), 2)
        child, master, reader = self.start_on_terminal(b"14 0.25 0 Y\n",
                                                       env={"BOARD_FAST": "1", "TERM": "dumb"})
        status, _, shown = self.finish(child, master, reader)
        self.assertEqual(status, 0)
        self.assertIsNone(STATUS.search(shown))


if __name__ == "__main__":
    unittest.main()
