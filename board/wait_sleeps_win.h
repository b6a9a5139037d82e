// The two ways the Windows wait sleeps to a deadline of the performance
// counter: a high-resolution waitable timer where the system has one, else
// whole timer ticks at a 1 ms resolution and then yields. The wait clock
// (wait_clock_win.cpp) chooses; a test may run either.
#pragma once

#include <cstdint>

#include <windows.h>

namespace board {

// The performance counter now, in its ticks.
int64_t counterNow();
// ms milliseconds (>= 0) in counter ticks.
int64_t counterTicks(int32_t ms);

// Sleeps on a high-resolution waitable timer, made when the object is.
class TimerSleep {
 public:
  TimerSleep();
  ~TimerSleep();
  TimerSleep(const TimerSleep&) = delete;
  TimerSleep& operator=(const TimerSleep&) = delete;

  // Whether the system gave a high-resolution timer.
  bool ready() const { return timer_ != nullptr; }
  // Sleeps until the counter passes deadline; ready() must hold.
  void until(int64_t deadline);

 private:
  HANDLE timer_;
};

// Sleeps whole ticks of the system timer, set to 1 ms while the object lives,
// to within a tick of the deadline, then yields until the counter passes it.
class TickSleep {
 public:
  TickSleep();
  ~TickSleep();
  TickSleep(const TickSleep&) = delete;
  TickSleep& operator=(const TickSleep&) = delete;

  void until(int64_t deadline);

 private:
  bool granted_;
};

}  // namespace board
