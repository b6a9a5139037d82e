// The fractional-accumulator line drawer behind every move of the plotter.
#include "segment_stepper.h"

#include <cmath>

#include "board_outputs.h"

namespace fractrace {
namespace {

// dir 1: the output is on for travel in the positive direction; 0: for negative.
void writeDirection(int32_t output, double distance, int32_t polarity) {
  const bool positive = distance >= 0.0;
  if (positive == (polarity == 1)) {
    board::setOutput(output);
  } else {
    board::clearOutput(output);
  }
}

// Whole steps of a length in steps, truncated toward zero. A length that is no
// number, endless or beyond the 32-bit range has no whole steps: it must never
// become two billion passes. The plotter refuses every input that could lead
// there, so for an accepted run this is the plain truncation.
int32_t wholeSteps(double length) {
  if (!(length < 2147483648.0)) return 0;
  return static_cast<int32_t>(length);
}

// The length of (dx, dy) in steps and the unit vector along it, exactly as the
// square root and the two divisions give them. Along one axis neither is
// needed: where x * x is a normal number, sqrt(x * x) is exactly |x| in binary64,
// so the length is the magnitude, one unit is exactly +1 or -1 and the other is
// the zero distance itself (its sign kept). About half the iterations of a
// plot move along an axis and the other half not at all, and these operations
// sat on the chain from one call to the next (workload (a) of
// benchmarks/speed_ratio.py).
struct Heading {
  double length;
  double ux, uy;
};

bool squaresExactly(double distance) {
  const double magnitude = std::fabs(distance);
  return magnitude > 0x1p-500 && magnitude < 0x1p500;
}

Heading headingOf(double dx, double dy) {
  if (dx == 0.0 && dy == 0.0) return {0.0, 0.0, 0.0};
  if (dy == 0.0 && squaresExactly(dx)) return {std::fabs(dx), dx > 0.0 ? 1.0 : -1.0, dy};
  if (dx == 0.0 && squaresExactly(dy)) return {std::fabs(dy), dx, dy > 0.0 ? 1.0 : -1.0};
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0.0)) return {length, 0.0, 0.0};
  return {length, dx / length, dy / length};
}

// The pulses of one segment go to the board a run at a time: consecutive
// pulses on one output are one stepPulses, handed over when the other output's
// pulse comes or the passes end, so the board sees the same calls in the same
// order. A run is handed over at MAX_RUN pulses at the latest, so that a long
// move on the real board starts within a fraction of a millisecond, or at the
// stepper's tickPulses when it has a tick, which follows every run.
class PulseRuns {
 public:
  explicit PulseRuns(const SegmentStepper& s)
      : stepper_(s), longest_(s.tick != nullptr ? s.tickPulses : MAX_RUN) {}
  void add(int32_t output) {
    if (output != output_ || count_ == longest_) [[unlikely]] {
      handOver();
      output_ = output;
    }
    ++count_;
  }
  void handOver() {
    if (count_ == 0) return;
    board::stepPulses(output_, stepper_.delay, count_);
    made_ += count_;
    count_ = 0;
    if (stepper_.tick != nullptr) stepper_.tick(stepper_.tickContext, made_);
  }

 private:
  static constexpr int32_t MAX_RUN = int32_t{1} << 16;
  const SegmentStepper& stepper_;
  int32_t longest_;
  int32_t output_ = 0;
  int32_t count_ = 0;
  int32_t made_ = 0;
};

// The line drawer's passes: each adds the unit steps to the accumulators and
// pulses an axis whose accumulator went past 1. Out of line, so that the
// iterations that make no pass (most of them when moves are short) keep their
// values in registers.
[[gnu::noinline]] void makePasses(int32_t passes, double stepX, double stepY,
                                  const SegmentStepper& s) {
  PulseRuns runs(s);
  double ax = 0.0;
  double ay = 0.0;
  for (int32_t pass = 0; pass < passes; ++pass) {
    ay += stepY;
    ax += stepX;
    if (ax > 1.0) {
      runs.add(board::OUT_X_STEP);
      ax -= 1.0;
    }
    if (ay > 1.0) {
      runs.add(board::OUT_Y_STEP);
      ay -= 1.0;
    }
  }
  runs.handOver();
}

}  // namespace

SegmentStepper setUp(const AxisCalibration& x, const AxisCalibration& y, int32_t delay) {
  SegmentStepper stepper{};
  stepper.kx = stepsPerMm(x);
  stepper.ky = stepsPerMm(y);
  // The origin in steps is steps/mm times 0 mm, as the machine always worked it
  // out: -0.0 for a negative scale, which no output tells from 0 but which keeps
  // the bookkept position's bits as they were (a scale that is no finite number
  // is refused with the calibration, so this never makes a NaN).
  stepper.x0 = stepper.kx * 0.0;
  stepper.y0 = stepper.ky * 0.0;
  stepper.position = {stepper.x0, stepper.y0};
  stepper.dirx = x.dir;
  stepper.diry = y.dir;
  stepper.delay = delay;
  return stepper;
}

Segment segmentTo(SegmentStepper& s, double X, double Y) {
  const double dy = s.ky * Y + s.y0 - s.position.ys;
  const double dx = s.kx * X + s.x0 - s.position.xs;
  const Heading heading = headingOf(dx, dy);
  const double ux = heading.ux;
  const double uy = heading.uy;
  // N - 1 passes with strict "> 1" tests, so an axis move of N steps emits
  // N - 2 pulses. Kept as it is: machines were calibrated against this drawer.
  const int32_t n = wholeSteps(heading.length);
  // The position advances by the N steps asked for, not by the pulses emitted.
  s.position.ys += n * uy;
  s.position.xs += n * ux;
  return {dx, dy, n >= 2 ? n - 1 : 0, std::fabs(ux), std::fabs(uy)};
}

int32_t moveTo(SegmentStepper& s, double X, double Y) {
  const Segment segment = segmentTo(s, X, Y);
  // Both directions are written on every call, even when nothing will move:
  // the drivers then always follow the sign of what is left to travel.
  writeDirection(board::OUT_X_DIR, segment.dx, s.dirx);
  writeDirection(board::OUT_Y_DIR, segment.dy, s.diry);
  if (segment.passes > 0) makePasses(segment.passes, segment.stepX, segment.stepY, s);
  return segment.passes;
}

}  // namespace fractrace
