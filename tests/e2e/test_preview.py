"""End-to-end facts about the simulated board's preview: what BOARD_REPORT and
BOARD_PLOT say about a run, that BOARD_FAST only drops the sleeping, and that
none of them changes what the programs print."""

import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import unittest
import unittest.mock
import xml.etree.ElementTree as ET
import zlib

from harness import (CALIBRATION, NATIVE, NATIVE_ONLY, SAMPLE, SIMULATED, SIMULATED_ONLY, Scratch,
                     assert_same_lines, board_env, run, shell_like, split_plan, under_tracer)
from motion import Motion, planned_calls, svg_path
from terminal import Terminal
from texts import CLOSING, JOG_START, counts

# Order -1 with the sample calibration (200 steps/mm) and c = 0.75: 15 iterations,
# the first seven moves of the dragon path, each 1.5 mm = 300 steps, which the
# line drawer emits as 298 pulses.
ORDER_MINUS_ONE = {"iterations": 15,
                   "moves": ["Y+", "X+", "X+", "X+", "Y-", "Y-", "X+"],
                   "pulses_per_move": 298}
POWER_UP_CALLS = 11


def planned(delay):
    """The motion of the order -1 run, as the board calls its path implies give it."""
    return Motion().play(planned_calls(delay=delay, **ORDER_MINUS_ONE))


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class PreviewRun(Scratch):
    """Runs a program with BOARD_PLOT and BOARD_REPORT into the scratch folder."""

    def setUp(self):
        super().setUp()
        self.plot_path = self.path("run.svg")
        self.report_path = self.path("run.json")

    def preview(self, name, stdin, files, fast=True, extra=None):
        env = {"BOARD_PLOT": self.plot_path, "BOARD_REPORT": self.report_path}
        if fast:
            env["BOARD_FAST"] = "1"
        env.update(extra or {})
        result = run(name, stdin, files, env)
        with open(self.report_path) as f:
            report = json.load(f)
        with open(self.plot_path, encoding="utf-8") as f:
            plot = f.read()
        return result, report, plot


class PlotterPreview(PreviewRun):
    def test_report_is_what_calibration_and_path_imply(self):
        result, report, _ = self.preview("fractrace", b"-1 0.75 3 Y\n", {CALIBRATION: SAMPLE})
        self.assertEqual(result.status, 0)
        self.assertEqual(report, dict(planned(delay=3).report(), interrupted=False))
        # the trace of the same run agrees on the board calls
        self.assertEqual(report["board_calls"],
                         sum(not line.startswith("wait ") for line in result.trace))

    def test_plot_reproduces_the_moves(self):
        result, report, plot = self.preview("fractrace", b"-1 0.75 0 Y\n", {CALIBRATION: SAMPLE})
        points, start = svg_path(plot)
        self.assertEqual(points, planned(delay=0).points())
        self.assertEqual(start, (0, 0))
        self.assertEqual(points[-1], (report["position"]["x"], report["position"]["y"]))
        self.assertEqual(len(points) - 2, 3)  # turns: up, right, down, right

    def test_waits_are_counted_also_when_slept(self):
        # order -3: one Y move of 298 pulses, 2 x 1 ms each, really slept
        _, report, _ = self.preview("fractrace", b"-3 0.75 1 Y\n", {CALIBRATION: SAMPLE},
                                    fast=False)
        self.assertEqual(report["wait_ms"], 596)
        self.assertEqual(report["position"], {"x": 0, "y": 298})

    def test_larger_order_plot_has_one_corner_per_turn(self):
        # order 3: 127 moves of 300 steps; the picture grows with turns, not steps
        _, report, plot = self.preview("fractrace", b"3 0.75 0 Y\n", {CALIBRATION: SAMPLE})
        points, _ = svg_path(plot)
        self.assertEqual(len(points) - 1, report["segments"])
        self.assertLess(len(points), 128 + 1)
        pulses = sum(report["pulses"].values())
        self.assertEqual(pulses, 127 * 298)
        steps = sum(abs(bx - ax) + abs(by - ay) for (ax, ay), (bx, by) in zip(points, points[1:]))
        self.assertEqual(steps, pulses)

    def test_declined_and_early_ends_still_report_with_run_lines_on(self):
        cases = [("declined", b"5 0.75 0 n\n", {CALIBRATION: SAMPLE}),
                 ("no calibration file", b"", {}),
                 ("bad dirx", b"", {CALIBRATION: b"200 1.0 2\n200 1.0 1\n"})]
        for name, stdin, files in cases:
            with self.subTest(name):
                _, report, plot = self.preview("fractrace", stdin, files)
                self.assertEqual(report["board_calls"], POWER_UP_CALLS)
                self.assertEqual(report["run_lines_on"], {"3": True, "6": True})
                self.assertEqual(report["position"], {"x": 0, "y": 0})
                self.assertEqual(svg_path(plot), ([(0, 0)], (0, 0)))

    def test_plot_renders_the_path_where_the_motion_puts_it(self):
        if shutil.which("rsvg-convert") is None:
            self.skipTest("rsvg-convert is not installed (Debian package librsvg2-bin)")
        _, _, plot = self.preview("fractrace", b"-1 0.75 0 Y\n", {CALIBRATION: SAMPLE})
        root = ET.fromstring(plot)
        drawn = self.render(plot)
        # The same picture with the path taken out: what differs is the path's ink.
        bare = self.render(re.sub(r"<polyline [^>]*/>", "", plot))
        self.assertEqual((drawn.width, drawn.height),
                         (round(float(root.get("width"))), round(float(root.get("height")))))
        self.assertEqual((bare.width, bare.height), (drawn.width, drawn.height))
        ink = [(x, y) for y in range(drawn.height) for x in range(drawn.width)
               if drawn.pixel(x, y) != bare.pixel(x, y)]
        self.assertTrue(ink, "the path left no ink")
        # The path as the motion model has it, fitted to the ink: same scale on
        # both axes, y upwards.
        points = planned(delay=0).points()
        to_pixel = fit(points, ink)
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            with self.subTest(segment=((ax, ay), (bx, by))):
                for share in (0.25, 0.5, 0.75):
                    x, y = to_pixel(ax + (bx - ax) * share, ay + (by - ay) * share)
                    self.assertTrue(any(drawn.pixel(x + dx, y + dy) != bare.pixel(x + dx, y + dy)
                                        for dx in (-1, 0, 1) for dy in (-1, 0, 1)),
                                    f"no ink at ({x}, {y})")
        # Where the path never goes, nothing of it shows: points of the extent
        # more than a tenth of its size away from every segment.
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        size = max(max(xs) - min(xs), max(ys) - min(ys))
        grid = [(min(xs) + (max(xs) - min(xs)) * i / 10, min(ys) + (max(ys) - min(ys)) * j / 10)
                for i in range(11) for j in range(11)]
        far = [p for p in grid if distance_to_path(p, points) > size / 10]
        self.assertTrue(far)
        for point in far:
            x, y = to_pixel(*point)
            self.assertEqual(drawn.pixel(x, y), bare.pixel(x, y), (point, (x, y)))

    def render(self, svg):
        source, png = self.path("render.svg"), self.path("render.png")
        with open(source, "w", encoding="utf-8") as f:
            f.write(svg)
        subprocess.run(["rsvg-convert", "-o", png, source], check=True, timeout=60)
        with open(png, "rb") as f:
            return Png(f.read())


class Png:
    """The pixels of a PNG as rsvg-convert writes it: 8 bits per channel, RGB
    or RGBA, not interlaced."""

    def __init__(self, data):
        self.assert_signature(data)
        chunks, at = {}, 8
        while at < len(data):
            size, kind = struct.unpack(">I4s", data[at:at + 8])
            chunks.setdefault(kind, b"")
            chunks[kind] += data[at + 8:at + 8 + size]
            at += 12 + size
        self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB",
                                                                               chunks[b"IHDR"])
        if depth != 8 or colour not in (2, 6) or interlace:
            raise AssertionError(f"a PNG of depth {depth}, colour type {colour}, "
                                 f"interlace {interlace} is not read here")
        self.channels = 4 if colour == 6 else 3
        self.rows = self.unfilter(zlib.decompress(chunks[b"IDAT"]))

    @staticmethod
    def assert_signature(data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise AssertionError("not a PNG")

    def unfilter(self, raw):
        stride = self.width * self.channels
        rows, previous, at = [], bytearray(stride), 0
        for _ in range(self.height):
            kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
            at += 1 + stride
            for i in range(stride):
                left = line[i - self.channels] if i >= self.channels else 0
                up = previous[i]
                corner = previous[i - self.channels] if i >= self.channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    guess = left + up - corner
                    near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                               (abs(guess - corner), 2, corner))[2]
                    line[i] = (line[i] + near) & 0xFF
            rows.append(bytes(line))
            previous = line
        return rows

    def pixel(self, x, y):
        """The channels at (x, y), from the top left; None outside the picture."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        return self.rows[y][x * self.channels:(x + 1) * self.channels]


def fit(points, ink):
    """The mapping from steps (y upwards) to pixels (y downwards) that puts the
    extent of `points` in the middle of the ink's bounding box at one scale,
    as a plot scaled to its extent must; the stroke's width is within a pixel
    or two of it."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    ink_x, ink_y = [p[0] for p in ink], [p[1] for p in ink]
    width, height = max(ink_x) - min(ink_x), max(ink_y) - min(ink_y)
    scale = min(width / (max(xs) - min(xs)), height / (max(ys) - min(ys)))
    middle = ((max(ink_x) + min(ink_x)) / 2, (max(ink_y) + min(ink_y)) / 2)
    centre = ((max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2)
    return lambda x, y: (round(middle[0] + (x - centre[0]) * scale),
                         round(middle[1] - (y - centre[1]) * scale))


def distance_to_path(point, points):
    """The least distance from point to the axis-parallel segments of points."""
    px, py = point
    best = math.inf
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        nx = min(max(px, min(ax, bx)), max(ax, bx))
        ny = min(max(py, min(ay, by)), max(ay, by))
        best = min(best, math.hypot(px - nx, py - ny))
    return best


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class StreamedPlot(Scratch):
    """The plot is written into its file while the pen moves: what reaches the
    target when the run is cut short, goes to a pipe, or meets a size limit."""

    def test_an_interrupted_plot_is_whole_and_agrees_with_the_report(self):
        self.write(CALIBRATION, b"4 1.0 1\n4 1.0 1\n")  # 6-step moves: a long run of many turns
        # Order 22 prints megabytes of progress into a pipe read only once: the run
        # is surely under way, and cannot end, when the signal comes.
        child = self.start_program("fractrace", board_env({"plot": "run.svg", "report": "run.json"}))
        try:
            child.stdin.write(b"22 0.75 0 Y\n")
            child.stdin.close()
            self.assertEqual(len(child.stdout.read(4096)), 4096)
            child.send_signal(signal.SIGTERM)
            child.wait(120)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stdout.close()
            errors, _ = split_plan(child.stderr.read().decode())
            child.stderr.close()
        self.assertEqual((child.returncode, errors), (-signal.SIGTERM, ""))
        report = json.loads(self.read("run.json"))
        plot = self.read("run.svg").decode()
        points, start = svg_path(plot)  # a well-formed SVG, or this fails
        self.assertTrue(report["interrupted"])
        self.assertIn("Interrupted by a signal: the motion up to that moment", plot)
        self.assertGreater(report["segments"], 1000)
        # The corners account for every pulse the report counts, and nothing else:
        # followed one straight segment after another, they are the motion reported.
        self.assertEqual((start, points[0]), ((0, 0), (0, 0)))
        motion = Motion()
        for point in points[1:]:
            motion.travel_to(point)
        self.assertEqual(motion.points(), points)
        followed = motion.report()
        for figure in ("pulses", "position", "extent", "segments"):
            self.assertEqual(followed[figure], report[figure], figure)
        self.assertEqual(self.files(), ["run.json", "run.svg", "stepcfg2.txt"])

    def test_a_plot_written_directly_is_the_same_picture(self):
        # Order 8: a picture of about 30 kB, more than one buffer to copy.
        answers = b"8 0.75 0 Y\n"
        to_file = self.run_program("fractrace", answers, board_env({"plot": "run.svg"}), timeout=60)
        to_pipe = self.run_program("fractrace", answers, board_env({"plot": "/dev/stderr"}),
                                   timeout=60)
        self.assertEqual((to_file.status, to_file.errors), (0, ""))
        self.assertEqual(to_pipe.status, 0)
        self.assertEqual(to_pipe.console, to_file.console)
        picture = self.read("run.svg")
        self.assertGreater(len(picture), 20000)
        self.assertEqual(to_pipe.errors, picture.decode("latin-1"))

    def test_a_size_limit_fails_the_plot_alone(self):
        self.write("run.svg", b"last good plot")
        # Order 10: a picture of about 100 kB, a report of 400 bytes. Past the
        # limit a write fails with EFBIG instead of raising SIGXFSZ.
        done = self.run_program("fractrace", b"10 0.75 0 Y\n",
                                board_env({"plot": "run.svg", "report": "run.json"}),
                                prepare=shell_like(ignored=(signal.SIGXFSZ,), file_size=65536),
                                timeout=60)
        plain = run("fractrace", b"10 0.75 0 Y\n", {CALIBRATION: SAMPLE}, {"BOARD_TRACE": ""})
        self.assertEqual(done.status, 1)
        self.assertEqual(done.console, plain.console)
        self.assertEqual(done.errors.splitlines(),
                         ["Board plot: writing run.svg failed (File too large); "
                          "run.svg is left as it was."])
        self.assertEqual(self.read("run.svg"), b"last good plot")
        # The motion went on to its end, and the report saw it.
        report = json.loads(self.read("run.json"))
        self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
        self.assertEqual(report["segments"], 8192)
        self.assertEqual(self.files(), ["run.json", "run.svg", "stepcfg2.txt"])


class PreviewLeavesTheProgramAlone(PreviewRun):
    def test_console_status_and_trace_are_the_same_with_any_preview(self):
        stdin = b"0 0.75 0 Y\n"
        files = {CALIBRATION: SAMPLE}
        plain = run("fractrace", stdin, files)
        both = {"BOARD_PLOT": self.plot_path, "BOARD_REPORT": self.report_path}
        for env in ({"BOARD_FAST": "1"}, {"BOARD_PLOT": self.plot_path},
                    {"BOARD_REPORT": self.report_path}, dict(both, BOARD_FAST="1")):
            with self.subTest(sorted(env)):
                other = run("fractrace", stdin, files, env)
                self.assertEqual(other.console, plain.console)
                self.assertEqual(other.status, plain.status)
                assert_same_lines(self, other.trace, plain.trace, "trace")
        # and the preview without a trace
        _, report, _ = self.preview("fractrace", stdin, files, extra={"BOARD_TRACE": ""})
        self.assertEqual(report["board_calls"],
                         sum(not line.startswith("wait ") for line in plain.trace))

    def test_unwritable_paths_are_one_message_each_and_the_run_goes_on(self):
        missing = self.path("no such folder")
        done = run("fractrace", b"-1 0.75 0 Y\n", {CALIBRATION: SAMPLE},
                   board_env({"plot": os.path.join(missing, "run.svg"),
                              "report": os.path.join(missing, "run.json")}))
        plain = run("fractrace", b"-1 0.75 0 Y\n", {CALIBRATION: SAMPLE})
        self.assertEqual(done.status, 0)
        self.assertEqual(done.console, plain.console)
        errors = done.errors.splitlines()
        self.assertEqual(len(errors), 2, errors)
        self.assertTrue(errors[0].startswith("Board plot: cannot write "), errors)
        self.assertIn("run.svg", errors[0])
        self.assertTrue(errors[1].startswith("Board report: cannot write "), errors)
        self.assertIn("run.json", errors[1])


class FastOrSlept(PreviewRun):
    """BOARD_FAST is a yes or a no. Order -3 with c = 0.0125 mm is one move of 5
    steps: 3 pulses, 6 waits of the delay, each slept or not as strace sees it."""

    STDIN = b"-3 0.0125 200 Y\n"
    # A wait sleeps to its deadline on the monotonic clock.
    SLEEP = "clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, "
    YES = ["1", "yes", "TRUE", "On"]
    NO = [None, "", "0", "no", "False", "OFF"]
    UNKNOWN = ["2", "maybe", "yes please"]

    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("the sleeps are watched with strace, which is not installed")
        self.log = os.path.join(self.plot_path + ".strace")

    def plot(self, value):
        """The run's error text and how many sleeps of the delay it made."""
        env = {"BOARD_TRACE": ""}
        if value is not None:
            env["BOARD_FAST"] = value
        watcher = f"strace -f -qq -o {self.log} -e trace=nanosleep,clock_nanosleep"
        with unittest.mock.patch.dict(os.environ, {"E2E_RUNNER": watcher}):
            os.environ.pop("BOARD_FAST", None)
            result = run("fractrace", self.STDIN, {CALIBRATION: SAMPLE}, under_tracer(env))
        self.assertEqual(result.status, 0)
        self.assertTrue(result.console.endswith("\n\n       4\n" + CLOSING))
        with open(self.log) as f:
            sleeps = sum(self.SLEEP in line for line in f)
        return result.errors, sleeps

    def test_a_yes_counts_the_waits(self):
        for value in self.YES:
            with self.subTest(value=value):
                self.assertEqual(self.plot(value), ("", 0))

    def test_a_no_or_anything_else_sleeps_them(self):
        for value in self.NO + self.UNKNOWN:
            with self.subTest(value=value):
                said = ("" if value in self.NO else
                        f"BOARD_FAST={value} is neither a yes (1, yes, true, on) nor a no "
                        "(0, no, false, off); the waits are slept.\n")
                self.assertEqual(self.plot(value), (said, 6))


@unittest.skipUnless(NATIVE, NATIVE_ONLY)
class JogPreview(PreviewRun):
    """jogpad reads raw keys from its terminal, so it runs on a pseudo-terminal."""

    def test_a_a_z_comma_ends_at_plus_100_minus_100(self):
        term = Terminal(env=board_env({"plot": self.plot_path, "report": self.report_path}))
        term.expect(JOG_START)
        # Each key once the burst before it has printed its count line, the Y count first.
        for key, line in (("a", counts(0, -100)), ("a", counts(0, -200)), ("z", counts(0, -100)),
                          (",", counts(100, -100))):
            term.type(key)
            term.expect(line)
        term.type("p")
        term.expect(CLOSING)
        self.assertEqual(term.finish()[0], 0)
        with open(self.report_path) as f:
            report = json.load(f)
        self.assertEqual(report["position"], {"x": 100, "y": -100})
        self.assertEqual(report["pulses"],
                         {"x_positive": 200, "x_negative": 100, "y_positive": 0, "y_negative": 100})
        self.assertEqual(report["extent"], {"x_min": 0, "x_max": 200, "y_min": -100, "y_max": 0})
        self.assertEqual(report["run_lines_on"], {"3": False, "6": False})
        with open(self.plot_path, encoding="utf-8") as f:
            points, start = svg_path(f.read())
        self.assertEqual(points, [(0, 0), (200, 0), (100, 0), (100, -100)])
        self.assertEqual(start, (0, 0))


if __name__ == "__main__":
    unittest.main()
