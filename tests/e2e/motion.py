"""The machine's motion as its drivers would follow the board calls: one model
for the end-to-end tests, through which the trace of a real run, the calls a
planned path implies and the corners of a plot are all played, giving the same
figures the simulated board's report keeps; and a plot's path read back."""

import xml.etree.ElementTree as ET

from harness import POWER_DOWN, POWER_UP, pulses

SVG = "{http://www.w3.org/2000/svg}"
STEP_OUTPUTS = {1: 0, 4: 1}  # step output: axis (0 for X, 1 for Y)
DIRECTION_OUTPUTS = (2, 5)  # by axis; on means positive travel


class Motion:
    """Outputs, position, extent, pulse counts and corners, in steps."""

    def __init__(self):
        self.on = set()
        self.position, self.low, self.high = [0, 0], [0, 0], [0, 0]
        self.pulses = {"x_positive": 0, "x_negative": 0, "y_positive": 0, "y_negative": 0}
        self.direction_writes = [0, 0]
        self.calls = self.wait_ms = 0
        self.corners, self.heading = [], None

    def play(self, trace):
        """Follows trace lines ("set 1", "wait 0", ...); returns self."""
        for line in trace:
            verb, value = line.split(" ")
            self.call(verb, int(value))
        return self

    def call(self, verb, value):
        if verb == "wait":
            self.wait_ms += max(value, 0)
            return
        self.calls += 1
        if verb == "open" or not 1 <= value <= 8:
            return
        if value in DIRECTION_OUTPUTS:
            self.direction_writes[DIRECTION_OUTPUTS.index(value)] += 1
        if verb == "clear":
            self.on.discard(value)
            return
        rising = value not in self.on
        self.on.add(value)
        if rising and value in STEP_OUTPUTS:
            axis = STEP_OUTPUTS[value]
            self.step(axis, DIRECTION_OUTPUTS[axis] in self.on)

    def step(self, axis, positive, count=1):
        """`count` steps along one axis (0 for X, 1 for Y)."""
        if (axis, positive) != self.heading:
            self.corners.append(tuple(self.position))
            self.heading = (axis, positive)
        self.position[axis] += count if positive else -count
        self.low[axis] = min(self.low[axis], self.position[axis])
        self.high[axis] = max(self.high[axis], self.position[axis])
        self.pulses[f"{'xy'[axis]}_{'positive' if positive else 'negative'}"] += count

    def travel_to(self, point):
        """Straight to `point`, which must lie along one axis from here."""
        deltas = [point[0] - self.position[0], point[1] - self.position[1]]
        assert (deltas[0] == 0) != (deltas[1] == 0), f"{tuple(self.position)} to {point}"
        axis = 0 if deltas[0] else 1
        self.step(axis, deltas[axis] > 0, abs(deltas[axis]))

    def report(self):
        """The figures of the board's report, but whether the run was interrupted."""
        return {
            "board_calls": self.calls,
            "pulses": dict(self.pulses),
            "direction_writes": {"x": self.direction_writes[0], "y": self.direction_writes[1]},
            "position": {"x": self.position[0], "y": self.position[1]},
            "extent": {"x_min": self.low[0], "x_max": self.high[0],
                       "y_min": self.low[1], "y_max": self.high[1]},
            "wait_ms": self.wait_ms,
            "run_lines_on": {"3": 3 in self.on, "6": 6 in self.on},
            "segments": len(self.corners),
        }

    def points(self):
        """The start, every change of direction and the end: the plot's path."""
        end = tuple(self.position)
        return self.corners if self.corners and self.corners[-1] == end else self.corners + [end]


def planned_calls(iterations, moves, pulses_per_move, delay, powered_down=True):
    """The board calls of a plotter run of `iterations` iterations whose moves
    are `moves` ("X+", "Y-", ...) of pulses_per_move pulses each: power-up, per
    iteration both direction outputs written and then the pulses of its move,
    if it makes one, and power-down."""
    calls = list(POWER_UP)
    direction = {"X": "clear 2", "Y": "clear 5"}
    for i in range(iterations):
        move = moves[i] if i < len(moves) else None
        if move:
            output = 2 if move[0] == "X" else 5
            direction[move[0]] = f"{'set' if move[1] == '+' else 'clear'} {output}"
        calls += [direction["X"], direction["Y"]]
        if move:
            calls += pulses(1 if move[0] == "X" else 4, pulses_per_move, delay)
    return calls + (POWER_DOWN if powered_down else [])


def svg_path(svg_text):
    """The polyline's points and the start marker of a plot."""
    root = ET.fromstring(svg_text)
    polyline = root.find(f".//{SVG}polyline[@id='path']")
    start = root.find(f".//{SVG}circle[@id='start']")
    points = [tuple(int(v) for v in p.split(",")) for p in polyline.get("points").split()]
    return points, (int(start.get("cx")), int(start.get("cy")))
