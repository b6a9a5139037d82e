// How far the dragon path's targets reach from the start, order by order: what
// bounds the targets, and so the step positions, of a whole run before it starts.
#pragma once

#include <cstdint>

namespace fractrace {

// The largest |X| and the largest |Y| of any target of a run, in moves (units of
// d = 2·c): the target sequence does not depend on the order, a larger order only
// continues it.
struct PathReach {
  int32_t x;
  int32_t y;
};

// The reach of the run of order n: {0, 0} for the orders that draw nothing.
PathReach pathReach(int32_t n);

}  // namespace fractrace
