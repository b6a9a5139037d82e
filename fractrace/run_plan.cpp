// The dry pass over the dragon path: each move's pulses counted at once.
#include "run_plan.h"

#include "dragon_path.h"
#include "pass_pulses.h"
#include "segment_stepper.h"

namespace fractrace {
namespace {

// The pulses of one segment on one axis, towards the sign of its distance (0
// counts as positive, as the direction output has it), and where they end.
void addPulses(AxisPlan& axis, int64_t& at, double distance, int32_t pulses) {
  if (pulses == 0) return;
  axis.pulses += static_cast<uint64_t>(pulses);
  if (distance >= 0.0) {
    at += pulses;
    if (at > axis.max) axis.max = at;
  } else {
    at -= pulses;
    if (at < axis.min) axis.min = at;
  }
}

}  // namespace

RunPlan planRun(int32_t n, double c, const AxisCalibration& x, const AxisCalibration& y) {
  RunPlan plan;
  SegmentStepper stepper = setUp(x, y, 0);
  DragonPath path = startPath(c);
  const auto iterations = iterationCount(n);
  if (!iterations || *iterations < 2) return plan;
  const int32_t m = *iterations;
  plan.iterations = static_cast<uint32_t>(m - 1);
  plan.moves = static_cast<uint32_t>(m / 2 - 1);
  int64_t atX = 0;
  int64_t atY = 0;
  for (int32_t i = 1; i < m; ++i) {
    advance(path, turnBit(i));
    const Segment segment = segmentTo(stepper, path.target.x, path.target.y);
    if (segment.passes == 0) continue;
    plan.passes += static_cast<uint32_t>(segment.passes);
    addPulses(plan.x, atX, segment.dx, passPulses(segment.passes, segment.stepX));
    addPulses(plan.y, atY, segment.dy, passPulses(segment.passes, segment.stepY));
  }
  return plan;
}

}  // namespace fractrace
