// Ending signals on POSIX systems: one handler for all of them, which runs the
// hooks with every ending signal held back, then re-raises the signal with its
// default action; and the bounded wait for a writable descriptor. What may run
// where is said once, in ending_signals.h.
#include "ending_signals.h"

#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include "ending_signals_posix.h"
#include "platform_signals.h"

namespace process {

namespace detail {
volatile std::sig_atomic_t uninterruptible = 0;
volatile std::sig_atomic_t pendingSignal = 0;
}  // namespace detail

namespace {

// The signals whose default action ends the process on every POSIX system.
constexpr int POSIX_ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int MAX_HOOKS = 4;
// All the waits after an ending signal share this, so the process ends well
// within half a second of the signal however its readers behave.
constexpr long ENDING_BUDGET_MS = 100;
// Without a signal a wait still wakes this often: a signal that lands just
// before poll() starts, and so does not interrupt it, is seen at the next wake.
constexpr int SLICE_MS = 100;
constexpr long NANOS_PER_MS = 1000000;
constexpr long NANOS_PER_SECOND = 1000000000;

EndingHook hooks[MAX_HOOKS] = {};
volatile std::sig_atomic_t hookCount = 0;
bool installed = false;
sigset_t ignored;  // the ending signals ignored at the start, once installed

// When the waits' budget ends; written once, by the first ending signal, with
// every ending signal held back, and only then marked armed.
timespec budgetEnd{};
volatile std::sig_atomic_t budgetArmed = 0;

void armBudget() {
  if (budgetArmed) return;
  clock_gettime(CLOCK_MONOTONIC, &budgetEnd);
  budgetEnd.tv_nsec += ENDING_BUDGET_MS * NANOS_PER_MS;
  budgetEnd.tv_sec += budgetEnd.tv_nsec / NANOS_PER_SECOND;
  budgetEnd.tv_nsec %= NANOS_PER_SECOND;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  budgetArmed = 1;
}

// Whole milliseconds left of the budget, rounded up; 0 once it is spent.
int budgetLeftMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left =
      (static_cast<long long>(budgetEnd.tv_sec) - now.tv_sec) * NANOS_PER_SECOND +
      (budgetEnd.tv_nsec - now.tv_nsec);
  if (left <= 0) return 0;
  return static_cast<int>((left + NANOS_PER_MS - 1) / NANOS_PER_MS);
}

// Async-signal-safe: hooks, clock_gettime, sigaction, raise and sigprocmask only.
void endWith(int signal) {
  const sigset_t ending = endingSignalSet();
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  armBudget();
  // A second signal while the hooks run waits, and then meets the default action.
  for (int i = 0; i < hookCount; ++i) hooks[i]();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void onSignal(int signal) {
  const int savedErrno = errno;
  if (detail::uninterruptible) {
    armBudget();
    detail::pendingSignal = signal;
  } else {
    endWith(signal);
  }
  errno = savedErrno;
}

void install() {
  installed = true;
  sigemptyset(&ignored);
  const sigset_t ending = endingSignalSet();
  int list[MAX_ENDING_SIGNALS];
  const int count = endingSignals(list);
  for (int i = 0; i < count; ++i) {
    struct sigaction before = {};
    if (sigaction(list[i], nullptr, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) {
      sigaddset(&ignored, list[i]);
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_mask = ending;
    // The handler returns only from inside a protected stretch, whose read or
    // write then goes on; poll() there returns EINTR whatever this flag says.
    action.sa_flags = SA_RESTART;
    sigaction(list[i], &action, nullptr);
  }
}

}  // namespace

int endingSignals(int* list) {
  int count = 0;
  for (int signal : POSIX_ENDING_SIGNALS) list[count++] = signal;
  return count + platformEndingSignals(list + count, MAX_ENDING_SIGNALS - count);
}

sigset_t endingSignalSet() {
  int list[MAX_ENDING_SIGNALS];
  const int count = endingSignals(list);
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < count; ++i) sigaddset(&set, list[i]);
  return set;
}

void onEndingSignal(EndingHook hook) {
  if (hookCount >= MAX_HOOKS) return;
  const sigset_t ending = endingSignalSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  hooks[hookCount] = hook;
  hookCount = hookCount + 1;
  if (!installed) install();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool ignoredAtStart(int signal) {
  const sigset_t ending = endingSignalSet();
  if (installed && sigismember(&ending, signal) == 1) return sigismember(&ignored, signal) == 1;
  struct sigaction now = {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler == SIG_IGN;
}

void endBySignal(int signal) { endWith(signal); }

// Signals come on the thread they interrupt: no stretch needs a gate.
detail::StretchGate detail::stretchGate = nullptr;

void detail::endByPendingSignal() {
  const int signal = pendingSignal;
  pendingSignal = 0;
  endWith(signal);
}

bool waitWritable(int fd) {
  for (;;) {
    const bool bounded = budgetArmed != 0;
    const int timeout = bounded ? budgetLeftMs() : SLICE_MS;
    pollfd target{fd, POLLOUT, 0};
    const int ready = poll(&target, 1, timeout);
    // Writable, or in a state the write itself will report (a reader gone, a bad descriptor).
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR && errno != EAGAIN) return true;
    if (bounded && timeout == 0) return false;
  }
}

}  // namespace process
