// Linux's own ending signals: SIGPOLL, SIGPWR, SIGSTKFLT and the real-time
// signals the C library leaves to programs, all of which end the process by
// default.
#include "platform_signals.h"

#include <signal.h>

namespace process {

int platformEndingSignals(int* list, int capacity) {
  int count = 0;
  auto add = [&](int signal) {
    if (count < capacity) list[count++] = signal;
  };
  add(SIGPOLL);
  add(SIGPWR);
  add(SIGSTKFLT);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add(signal);
  return count;
}

}  // namespace process
