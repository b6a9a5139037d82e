// The pulses the line drawer's passes emit on one axis, counted without making
// them: at once where the count is provably that of the passes, else pass by pass.
#pragma once

#include <cstdint>

namespace fractrace {

// The pulses of `passes` passes (>= 0) that each add step (>= 0) to an
// accumulator starting at 0 and pulse, taking 1 off, when it exceeds 1: the
// count the segment stepper's passes make on that axis.
int32_t passPulses(int32_t passes, double step);

}  // namespace fractrace
