"""End-to-end facts about a standard input that cannot block: left
non-blocking by whoever started the plotter (a shell's job, a parent that
shares the pipe), it is waited on as a blocking one is, never refused for
having nothing to read yet."""

import os
import unittest

from harness import NATIVE, NATIVE_ONLY, Scratch, board_env, split_plan, wait_until
from texts import CLOSING, N_PROMPT, dialogue

ANSWERS = b"-3 0.75 0 Y\n"
RAN = dialogue(-3, 0.75, 0) + "\n\n       4\n" + CLOSING


def waiting(pid):
    """Whether process pid sleeps (in a system call) or has ended."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("S", "Z")
    except FileNotFoundError:
        return True


@unittest.skipUnless(NATIVE and os.path.exists("/proc/self/stat"),
                     NATIVE_ONLY + " with /proc to see the wait")
class NonBlockingInput(Scratch):
    def test_answers_that_come_later_are_waited_for(self):
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        child = self.start_program("fractrace", board_env({}), stdin=read_end)
        os.close(read_end)
        screen = b""
        while N_PROMPT.encode() not in screen:
            chunk = os.read(child.stdout.fileno(), 4096)
            self.assertTrue(chunk, f"the run ended at {screen!r}")
            screen += chunk
        # Nothing to read yet: the program waits, or (as it must not) gives up.
        wait_until(lambda: waiting(child.pid), "fractrace waiting for its input")
        try:
            os.write(write_end, ANSWERS)
        except BrokenPipeError:
            pass  # it gave up before the answers came: the checks below say so
        os.close(write_end)
        console, errors = child.communicate(timeout=120)
        self.assertEqual((child.returncode, split_plan(errors.decode())[0]), (0, ""))
        self.assertEqual((screen + console).decode(), RAN)


if __name__ == "__main__":
    unittest.main()
