// The reach of the dragon path for every order that draws (n = -4 ... 25).
#include "path_reach.h"

#include "dragon_path.h"

namespace fractrace {
namespace {

constexpr int32_t FIRST_ORDER = -4;

// Made by running the path with unit moves through all 2^30 - 1 iterations of
// order 25 and noting the largest |X| and |Y| at the end of each order
// (build/bench/bin/path_reach_table prints these lines); the unit tests derive
// the orders up to 18 again by running the path.
constexpr PathReach REACH[] = {
    {0, 0},          // n = -4: one iteration, no move
    {0, 1},          // -3
    {2, 1},          // -2
    {4, 1},          // -1
    {5, 5},          // 0
    {5, 9},          // 1
    {9, 10},         // 2
    {17, 10},        // 3
    {20, 20},        // 4
    {20, 36},        // 5
    {42, 41},        // 6
    {74, 41},        // 7
    {85, 85},        // 8
    {85, 149},       // 9
    {169, 170},      // 10
    {297, 170},      // 11
    {340, 340},      // 12
    {340, 596},      // 13
    {682, 681},      // 14
    {1194, 681},     // 15
    {1365, 1365},    // 16
    {1365, 2389},    // 17
    {2729, 2730},    // 18
    {4777, 2730},    // 19
    {5460, 5460},    // 20
    {5460, 9556},    // 21
    {10922, 10921},  // 22
    {19114, 10921},  // 23
    {21845, 21845},  // 24
    {21845, 38229},  // 25
};
static_assert(sizeof(REACH) / sizeof(REACH[0]) == 30, "one line per order from -4 to 25");

}  // namespace

PathReach pathReach(int32_t n) {
  const auto iterations = iterationCount(n);
  if (!iterations || *iterations < 2) return {0, 0};
  return REACH[n - FIRST_ORDER];
}

}  // namespace fractrace
