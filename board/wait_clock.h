// The platform's monotonic clock and its sleep, which the board backends' wait
// paces its deadlines on (pacer.h). Setting the system's date and time moves
// none of it.
#pragma once

#include <cstdint>

namespace board {

// The POSIX clock's ticks.
inline constexpr int64_t NANOS_PER_SECOND = 1000000000;
inline constexpr int64_t NANOS_PER_MS = 1000000;

class WaitClock {
 public:
  // Now, in ticks of a clock that only goes forward.
  int64_t now();
  // ms milliseconds (>= 0) in ticks.
  int64_t ticks(int32_t ms);
  // Sleeps until now() reaches deadline; false when a signal cut it short.
  bool sleepUntil(int64_t deadline);
  // Gives up the rest of the time slice to other ready threads.
  void yield();
};

}  // namespace board
