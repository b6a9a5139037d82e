// The deadlines of a run of waits: each wait of a run ends a whole wait after
// the one before, so lateness in waking up never adds up over a run, while a
// run that fell behind catches up by at most half a wait and never bursts.
#pragma once

#include <cstdint>

namespace board {

// The deadline of the last wait, in the ticks of a monotonic clock; owned by
// the backend whose wait it paces, and known to no code above it.
class Pacer {
 public:
  constexpr Pacer() = default;

  // The deadline of a wait of length ticks (> 0) asked for at tick now: a whole
  // wait after the last deadline, but never before now + length - length / 2;
  // the first wait of a run starts from now. It becomes the last deadline.
  int64_t next(int64_t now, int64_t length) {
    const int64_t earliest = now + (length - length / 2);
    const int64_t paced = scheduled_ ? deadline_ + length : now + length;
    deadline_ = paced > earliest ? paced : earliest;
    scheduled_ = true;
    return deadline_;
  }

  // Ends the run: the next wait starts from the time it is asked for.
  void clear() { scheduled_ = false; }

  // Waits ms milliseconds on clock, to the deadline next() gives, however
  // often the sleep is interrupted; ms <= 0 ends the run and only yields.
  // Clock: now() and ticks(ms) in its ticks, yield(), and sleepUntil(deadline),
  // false when a signal cut the sleep short.
  template <class Clock>
  void wait(Clock& clock, int32_t ms) {
    if (ms <= 0) {
      clear();
      clock.yield();
      return;
    }
    const int64_t deadline = next(clock.now(), clock.ticks(ms));
    while (!clock.sleepUntil(deadline)) {
    }
  }

 private:
  int64_t deadline_ = 0;
  bool scheduled_ = false;
};

}  // namespace board
