"""End-to-end facts about fractrace under an address-space limit so tight that
the C library's own allocations fail: at every limit the program either cannot
be loaded at all (the system says so) or ends as it ends on its own, with its
message and its status, never by an abort that loses the console text."""

import signal
import unittest

from harness import NATIVE, NATIVE_ONLY, Scratch, board_env, shell_like
from test_hostile import sanitized

KiB = 1024
STEP = 4 * KiB  # a page
ANSWERS = b"-3 0.75 0 Y\n"
LOADER_FAILED = 127  # the status the dynamic loader ends with


def loaded(done):
    """Whether the system could load the program: whatever happens after that
    is the program's. Where it cannot, the loader says so and ends with 127,
    or the process dies of SIGSEGV before any code of the program's ran."""
    if done.status == LOADER_FAILED:
        return False
    return not (done.status == -signal.SIGSEGV and done.console == "" and done.errors == "")


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class TightMemory(Scratch):
    def run_within(self, limit):
        prepare = shell_like(address_space=limit)
        return self.run_program("fractrace", ANSWERS, board_env({}), prepare=prepare)

    def loads(self, limit):
        return loaded(self.run_within(limit))

    def lowest(self, holds, low, high):
        """The lowest limit, in steps of STEP between low (where holds() is
        false) and high (where it is true), at which holds() is true."""
        while high - low > STEP:
            middle = (low + high) // 2 // STEP * STEP
            low, high = (low, middle) if holds(middle) else (middle, high)
        return high

    def test_every_limit_below_a_normal_run_ends_in_order(self):
        if sanitized():
            self.skipTest("AddressSanitizer reserves terabytes of address space")
        normal = self.run_within(None)
        self.assertEqual(normal.status, 0)
        floor, ceiling = 1024 * KiB, 1024 * 1024 * KiB
        self.assertFalse(self.loads(floor))
        # Between the least limit the program loads in and the least a whole
        # run fits in, the C library's allocations fail here and there: every
        # limit there is tried.
        first = self.lowest(self.loads, floor, ceiling)
        whole = self.lowest(lambda limit: self.run_within(limit).status == 0, first, ceiling)
        ends = set()
        for limit in range(first, whole + STEP, STEP):
            done = self.run_within(limit)
            if not loaded(done):
                continue
            where = f"at {limit // KiB} KiB"
            self.assertIn(done.status, (0, 1), f"{where}: {done.errors}")
            if done.status == 0:
                self.assertEqual(done.console, normal.console, where)
            elif done.status == 1:
                # Its message, on the console where the operator looks.
                self.assertTrue(done.console, f"{where}: {done.errors}")
            ends.add(done.status)
        self.assertIn(0, ends)

if __name__ == "__main__":
    unittest.main()
