// The bounds of a run, checked against the reach of the order's path.
#include "run_bounds.h"

#include <cmath>

#include "path_reach.h"

namespace fractrace {
namespace {

// As a test that holds, so that a NaN (no steps per mm times an endless move) fails.
bool within(double value, double bound) { return value <= bound; }

bool moveFits(double d, const AxisCalibration& axis) {
  return within(std::fabs(stepsPerMm(axis) * d), MAX_MOVE_STEPS);
}

bool reachFits(double mm, const AxisCalibration& axis) {
  return within(std::fabs(stepsPerMm(axis)) * mm, MAX_REACH_STEPS);
}

}  // namespace

RunFit runFits(int32_t n, double c, const Calibration& calibration) {
  const double d = c + c;
  if (!moveFits(d, calibration.x) || !moveFits(d, calibration.y)) return RunFit::moveTooLong;
  // d is finite now: an endless move fails the test above on any calibration.
  const PathReach reach = pathReach(n);
  const double mmx = reach.x * std::fabs(d);
  const double mmy = reach.y * std::fabs(d);
  if (!within(mmx, MAX_REACH_MM) || !within(mmy, MAX_REACH_MM)) return RunFit::reachTooFarMm;
  if (!reachFits(mmx, calibration.x) || !reachFits(mmy, calibration.y)) return RunFit::reachTooFar;
  return RunFit::fits;
}

}  // namespace fractrace
