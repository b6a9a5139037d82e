// The turn bit by its definition, for the tests and benchmarks that hold the
// plotter's constant-time form against it: a search over b = 1, 2, 4, ...
// for the b with i - b or i + b divisible by 4·b.
#pragma once

#include <cstdint>

namespace test_support {

// The turn bit of iteration i >= 1. 4·b reaches 2^31 for the largest
// iteration numbers, hence the 64-bit arithmetic.
inline int32_t turnBitBySearch(int32_t i) {
  const int64_t v = i;
  for (int64_t b = 1;; b *= 2) {
    if ((v - b) % (4 * b) == 0) return 0;
    if ((v + b) % (4 * b) == 0) return 1;
  }
}

}  // namespace test_support
