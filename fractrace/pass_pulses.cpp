// Counting a segment's pulses at once. In exact arithmetic the accumulator
// stays at or below 1 after every pass, so pass k pulses exactly when k·step
// passes the next whole number, and the count is the number of whole numbers
// m >= 1 below passes·step. In doubles each addition rounds by at most 2^-53
// (the sums stay below 2) and taking 1 off a sum between 1 and 2 is exact, so
// after k passes the accumulator is within k·2^-53 of its exact value, and
// every test decides as in exact arithmetic when no k·step with k <= passes
// lies within k·2^-52 of a whole number m >= 1. That is shown below for the
// two kinds of step every move of the dragon path has: the step along the
// move (1 - e, e tiny) and the step across it (the leftover of less than one
// step over the move's length). Any other step is counted pass by pass.
#include "pass_pulses.h"

namespace fractrace {
namespace {

// Whether passes·(small + 2^-52) < 1 holds for sure: the sum rounds to at least
// small + 2^-52 (small < 1/2) and the product rounds by less than the margin.
bool belowOneWithRoom(int32_t passes, double small) {
  return static_cast<double>(passes) * (small + 0x1p-51) < 1.0 - 0x1p-50;
}

// The line drawer's own passes, for the steps no bound above covers.
int32_t countedPassByPass(int32_t passes, double step) {
  int32_t pulses = 0;
  double accumulator = 0.0;
  for (int32_t pass = 0; pass < passes; ++pass) {
    accumulator += step;
    if (accumulator > 1.0) {
      ++pulses;
      accumulator -= 1.0;
    }
  }
  return pulses;
}

}  // namespace

int32_t passPulses(int32_t passes, double step) {
  if (passes <= 0 || step == 0.0) return 0;
  // Whole numbers only: the first pass reaches exactly 1, every later one 2.
  if (step == 1.0) return passes - 1;
  if (step >= 0.5 && step < 1.0) {
    // k·step = k - k·e: with passes·(e + 2^-52) < 1 its nearest whole numbers are
    // k - 1 and k, at least k·2^-52 away, and passes·step lies between
    // passes - 1 and passes. 1 - step is exact here.
    const double e = 1.0 - step;
    if (e > 0x1p-52 && belowOneWithRoom(passes, e)) return passes - 1;
  } else if (step < 0.5 && belowOneWithRoom(passes, step)) {
    // Every k·step stays more than k·2^-52 below 1: no pass pulses.
    return 0;
  }
  return countedPassByPass(passes, step);
}

}  // namespace fractrace
