// Ending signals on POSIX systems: one handler for all of them, which runs the
// hooks with every ending signal held back, then re-raises the signal with its
// default action.
#include "ending_signals.h"

#include <cerrno>
#include <signal.h>

namespace process {

namespace detail {
volatile std::sig_atomic_t uninterruptible = 0;
volatile std::sig_atomic_t pendingSignal = 0;
}  // namespace detail

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE};
constexpr int kMaxHooks = 4;

EndingHook hooks[kMaxHooks] = {};
volatile std::sig_atomic_t hookCount = 0;
bool installed = false;
bool ignored[sizeof(kEndingSignals) / sizeof(kEndingSignals[0])] = {};

sigset_t endingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Async-signal-safe: hooks, sigaction, raise and sigprocmask only.
void endWith(int signal) {
  const sigset_t ending = endingSet();
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  // A second signal while the hooks run waits, and then meets the default action.
  for (int i = 0; i < hookCount; ++i) hooks[i]();
  struct sigaction fallback{};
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
  if (detail::uninterruptible) {
    detail::pendingSignal = signal;
    return;
  }
  const int savedErrno = errno;
  endWith(signal);
  errno = savedErrno;
}

int indexOf(int signal) {
  for (int i = 0; i < static_cast<int>(sizeof(kEndingSignals) / sizeof(int)); ++i) {
    if (kEndingSignals[i] == signal) return i;
  }
  return -1;
}

void install() {
  installed = true;
  for (int i = 0; i < static_cast<int>(sizeof(kEndingSignals) / sizeof(int)); ++i) {
    struct sigaction before{};
    sigaction(kEndingSignals[i], nullptr, &before);
    ignored[i] = before.sa_handler == SIG_IGN;
    if (ignored[i]) continue;
    struct sigaction action{};
    action.sa_handler = onSignal;
    action.sa_mask = endingSet();
    // The interrupted read or sleep goes on; the hooks have already run.
    action.sa_flags = SA_RESTART;
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

}  // namespace

void onEndingSignal(EndingHook hook) {
  if (hookCount >= kMaxHooks) return;
  const sigset_t ending = endingSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  hooks[hookCount] = hook;
  hookCount = hookCount + 1;
  if (!installed) install();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool ignoredAtStart(int signal) {
  const int i = indexOf(signal);
  if (installed && i >= 0) return ignored[i];
  struct sigaction now{};
  sigaction(signal, nullptr, &now);
  return now.sa_handler == SIG_IGN;
}

void endBySignal(int signal) { endWith(signal); }

void detail::endByPendingSignal() {
  const int signal = pendingSignal;
  pendingSignal = 0;
  endWith(signal);
}

}  // namespace process
