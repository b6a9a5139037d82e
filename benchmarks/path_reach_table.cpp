// Prints the reach of the dragon path for every order that draws, as the lines
// of the table in fractrace/path_reach.cpp: the path is run with unit moves
// through all 2^30 - 1 iterations of order 25 (some seconds), and the largest
// |X| and |Y| are noted at the end of each order.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "dragon_path.h"

int main() {
  using namespace fractrace;
  DragonPath path = startPath(0.5);
  double maxX = 0.0;
  double maxY = 0.0;
  int32_t i = 1;
  for (int32_t n = -4; n <= 25; ++n) {
    for (const int32_t end = int32_t{1} << (n + 5); i < end; ++i) {
      advance(path, turnBit(i));
      maxX = std::fmax(maxX, std::fabs(path.target.x));
      maxY = std::fmax(maxY, std::fabs(path.target.y));
    }
    char entry[32];
    std::snprintf(entry, sizeof entry, "{%.0f, %.0f},", maxX, maxY);
    std::printf("    %-16s // %d\n", entry, static_cast<int>(n));
  }
  return 0;
}
