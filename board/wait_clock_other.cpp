// The wait clock's sleep on POSIX systems without absolute sleeps: what is
// left to the deadline, slept again until it has passed.
#include <cerrno>
#include <ctime>

#include "wait_clock.h"

namespace board {

bool WaitClock::sleepUntil(int64_t deadline) {
  for (int64_t left = deadline - now(); left > 0; left = deadline - now()) {
    const timespec span{static_cast<time_t>(left / NANOS_PER_SECOND),
                        static_cast<long>(left % NANOS_PER_SECOND)};
    // Any failure but an interruption would fail again: the wait is over.
    if (nanosleep(&span, nullptr) != 0) return errno != EINTR;
  }
  return true;
}

}  // namespace board
