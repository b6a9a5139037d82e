"""The preview in millimetres: fractrace hands the simulated board the run's
scale and inputs, and the plot shows a scale bar as long as the calibration
makes its millimetres, the start named in a legend, and a caption stating the
inputs, the drawing's size in mm and the waits. jogpad's picture, with no
calibration known, stays in motor steps and says so."""

import json
import os
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

from harness import SIMULATED, SIMULATED_ONLY, Scratch, board_env

SVG = "{http://www.w3.org/2000/svg}"
RECORDS = {"plot": "run.svg", "report": "run.json"}
# (X and Y calibration, order, c, delay): equal scales give one bar, unequal
# ones a bar per axis; a negative scale and polarity 0 mirror nothing of the bars.
CASES = [
    ((200, 1.0, 1), (200, 1.0, 1), 5, 0.75, 1),
    ((333, 2.0, 1), (100, 3.0, 0), -1, 0.75, 0),
    ((-200, 1.0, 0), (7, 0.4, 1), 3, 1.5, 2),
    ((200, 1.0, 1), (200, 1.0, 1), 10, 40.0, 0),  # a drawing of metres
]


def shortest(value):
    """A double as the caption writes it: the shortest text that reads back."""
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def clock(seconds):
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def pixels_per_step(root):
    drawing = root.find(f"{SVG}svg")
    return float(drawing.get("width")) / float(drawing.get("viewBox").split()[2])


def bars(root):
    """{axis: (length in pixels, the millimetres its label names, label text)}."""
    found = {}
    legend = root.find(f"{SVG}g[@id='legend']")
    labels = [t for t in legend.findall(f"{SVG}text") if t.get("data-mm")]
    for line, label in zip(legend.findall(f"{SVG}line"), labels):
        axis = line.get("id")[-1]
        length = float(line.get("x2")) - float(line.get("x1"))
        found[axis] = (length, float(label.get("data-mm")), label.text)
    return found


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class PlotInMillimetres(Scratch):
    def plot(self, x, y, answers):
        self.write("stepcfg2.txt", ("%d %r %d\n%d %r %d\n" % (x + y)).encode())
        self.remove("run.svg", "run.json")
        done = self.run_program("fractrace", answers, board_env(RECORDS))
        self.assertEqual((done.status, done.errors), (0, ""))
        return ET.fromstring(self.read("run.svg")), json.loads(self.read("run.json"))

    def test_scale_caption_and_legend_state_the_run(self):
        for x, y, n, c, delay in CASES:
            with self.subTest(x=x, y=y, n=n, c=c, delay=delay):
                root, report = self.plot(x, y, f"{n} {c} {delay} Y\n".encode())
                per_mm = {"x": abs(x[0] / x[1]), "y": abs(y[0] / y[1])}
                shown = bars(root)
                self.assertEqual(sorted(shown), ["x"] if per_mm["x"] == per_mm["y"] else ["x", "y"])
                for axis, (length, mm, label) in shown.items():
                    steps = length / pixels_per_step(root)
                    # To the precision of the picture's numbers.
                    self.assertAlmostEqual(steps / per_mm[axis], mm, delta=mm * 1e-4)
                    self.assertTrue(label.startswith(f"{label.split()[0]} mm"), label)
                    # A readable bar: neither a speck nor wider than the caption.
                    self.assertTrue(20 <= length <= 120, length)
                legend = [t.text for t in root.find(f"{SVG}g[@id='legend']").findall(f"{SVG}text")]
                self.assertIn("Start: where the pen stood at power-up", legend)
                self.assertIsNotNone(root.find(f"{SVG}g[@id='legend']/{SVG}circle"))
                caption = [t.text for t in root.find(f"{SVG}g[@id='caption']")]
                self.assertEqual(caption[0], f"fractrace: order {n}, c = {shortest(c)} mm, "
                                             f"pulse delay {delay} ms")
                self.assertEqual(caption[1], "Calibration: X %d steps per %s mm, polarity %d; "
                                             "Y %d steps per %s mm, polarity %d"
                                 % (x[0], shortest(x[1]), x[2], y[0], shortest(y[1]), y[2]))
                extent = report["extent"]
                width = (extent["x_max"] - extent["x_min"]) / per_mm["x"]
                height = (extent["y_max"] - extent["y_min"]) / per_mm["y"]
                waits = report["wait_ms"]
                self.assertEqual(caption[2], f"Drawing: {width:.1f} x {height:.1f} mm; waits "
                                             f"{clock((waits + 500) // 1000)}, {waits} ms; "
                                             f"{report['board_calls']} board calls")

    def test_the_same_run_twice_gives_the_same_bytes(self):
        pictures = []
        for _ in range(2):
            self.plot((333, 2.0, 1), (100, 3.0, 0), b"3 0.75 2 Y\n")
            pictures.append(self.read("run.svg"))
        self.assertEqual(pictures[0], pictures[1])

    def test_it_renders(self):
        if shutil.which("rsvg-convert") is None:
            self.skipTest("rsvg-convert is not installed (Debian package librsvg2-bin)")
        self.plot((333, 2.0, 1), (100, 3.0, 0), b"5 0.75 0 Y\n")
        png = self.path("run.png")
        subprocess.run(["rsvg-convert", "-o", png, self.path("run.svg")], check=True, timeout=60)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


@unittest.skipUnless(SIMULATED, SIMULATED_ONLY)
class JogpadInSteps(Scratch):
    def test_the_picture_says_it_is_in_motor_steps(self):
        done = self.run_program("jogpad", b"", board_env(RECORDS))
        self.assertEqual(done.status, 1, done.errors)
        root = ET.fromstring(self.read("run.svg"))
        legend = root.find(f"{SVG}g[@id='legend']")
        self.assertIsNone(legend.find(f"{SVG}line"))
        self.assertIn("No calibration known: the picture is in motor steps",
                      [t.text for t in legend.findall(f"{SVG}text")])
        caption = [t.text for t in root.find(f"{SVG}g[@id='caption']")]
        self.assertTrue(caption[0].startswith("Drawing: 0 x 0 motor steps; waits 0:00:00, 0 ms;"),
                        caption[0])


if __name__ == "__main__":
    unittest.main()
