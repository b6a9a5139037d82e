"""How the records reach their files, as strace sees it: a new regular file,
which no reader can make a write wait for, takes the trace in large writes,
and no new file of a record is polled before a write; a FIFO, whose reader
can make a write wait, is still waited for."""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import unittest.mock

from harness import CALIBRATION, NATIVE, NATIVE_ONLY, SAMPLE, board_env, run, under_tracer

# Order 8 at 200 steps/mm: a trace of 34 MB.
ANSWERS = b"8 0.75 0 Y\n"
LARGE = 1 << 19  # bytes: every write but the last is at least this large
# strace's lines begin with the process id, padded to five columns.
WRITE = re.compile(r'^\d+\s+write\((\d+)<([^>]*)>.*\) = (\d+)$')


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class TraceWrites(unittest.TestCase):
    def setUp(self):
        if shutil.which("strace") is None:
            self.skipTest("the writes are watched with strace, which is not installed")
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.log = os.path.join(self.folder, "strace.log")

    def traced_run(self, target, others=None):
        """The trace's writes (their sizes) and the polls for writing of a run
        with the trace going to target (and the other records to others)."""
        watcher = f"strace -f -qq -y -o {self.log} -e trace=write,poll,ppoll"
        records = dict(others or {}, trace=target)
        with unittest.mock.patch.dict(os.environ, {"E2E_RUNNER": watcher}):
            result = run("fractrace", ANSWERS, {CALIBRATION: SAMPLE},
                         under_tracer(board_env(records)))
        self.assertEqual(result.status, 0, result.errors)
        with open(self.log) as f:
            lines = f.read().splitlines()
        writes = [int(m.group(3)) for m in map(WRITE.match, lines)
                  if m and os.path.dirname(m.group(2)).startswith(os.path.dirname(target))]
        polls = [line for line in lines if "POLLOUT" in line]
        return writes, polls

    def test_a_new_file_takes_the_trace_in_large_writes_and_no_poll(self):
        target = os.path.join(self.folder, "trace.txt")
        writes, polls = self.traced_run(target)
        self.assertEqual(sum(writes), os.path.getsize(target))
        self.assertEqual([size for size in writes[:-1] if size < LARGE], [])
        self.assertEqual(polls, [])

    def test_no_new_file_of_a_record_is_polled(self):
        others = {name: os.path.join(self.folder, name) for name in ("plot", "report")}
        _, polls = self.traced_run(os.path.join(self.folder, "trace.txt"), others)
        self.assertTrue(all(os.path.getsize(path) > 0 for path in others.values()))
        self.assertEqual(polls, [])

    def test_a_fifo_is_waited_for_before_it_is_written(self):
        target = os.path.join(self.folder, "trace.fifo")
        os.mkfifo(target)
        # Open for reading before the program starts, so that its open finds a reader.
        fd = os.open(target, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, fd)
        os.set_blocking(fd, True)
        ended = threading.Event()
        got = []
        reader = threading.Thread(target=lambda: got.append(_drain(fd, ended)), daemon=True)
        reader.start()
        writes, polls = self.traced_run(target)
        ended.set()
        reader.join(60)
        self.assertEqual(sum(writes), got[0])
        self.assertGreater(len(polls), 0)


def _drain(fd, ended):
    """Reads a FIFO until its writer has come and gone and `ended` is set;
    returns how many bytes came."""
    total = 0
    while True:
        chunk = os.read(fd, 1 << 16)
        total += len(chunk)
        if not chunk:
            if ended.is_set():
                return total
            time.sleep(0.01)  # no writer yet, or between its writes


if __name__ == "__main__":
    unittest.main()
