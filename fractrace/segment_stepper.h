// The segment stepper: turns each target point (millimetres) into direction
// settings and step pulses along the straight line to it, and keeps the pen
// position it has bookkept, in steps, between calls.
#pragma once

#include <cstdint>

#include "calibration.h"

namespace fractrace {

// The bookkept pen position in steps.
struct StepPosition {
  double xs;
  double ys;
};

// Told after each run of pulses a move hands to the board, with the pulses of
// that move handed over so far; context is the stepper's tickContext.
using RunTick = void (*)(void* context, int32_t pulsesMade);

struct SegmentStepper {
  double kx, ky;  // steps per millimetre
  double x0, y0;  // the origin in steps
  StepPosition position;
  int32_t dirx, diry;  // direction polarities, 0 or 1
  int32_t delay;       // pulse wait in milliseconds, >= 0
  // Optional: a long move's pulses go in runs of at most tickPulses (>= 1),
  // each followed by tick, so a slow move can be watched while it runs. The
  // board sees the same calls either way.
  RunTick tick = nullptr;
  void* tickContext = nullptr;
  int32_t tickPulses = 0;
};

// A stepper at the origin for this calibration and pulse wait (milliseconds).
SegmentStepper setUp(const AxisCalibration& x, const AxisCalibration& y, int32_t delay);

// What one segment towards a target will do, worked out before any output is
// written: the distances to the target in steps (their signs set the
// directions), the line drawer's passes and what each pass adds to the X and
// Y accumulators.
struct Segment {
  double dx, dy;
  int32_t passes;
  double stepX, stepY;
};

// The segment towards the target (X, Y) in millimetres, with the bookkept
// position advanced past it; nothing is written to the board.
Segment segmentTo(SegmentStepper& stepper, double X, double Y);

// One segment towards the target (X, Y) in millimetres: writes both direction
// outputs, emits the step pulses and advances the bookkept position. Returns the
// number of passes the line drawer made.
int32_t moveTo(SegmentStepper& stepper, double X, double Y);

}  // namespace fractrace
