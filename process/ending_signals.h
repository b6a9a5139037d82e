// Signals that end the process (interrupt, quit, hang-up, terminate, broken
// pipe): the programs keep their default action, and only get a chance to put
// things in order first. Hooks run inside a signal handler, so they do
// async-signal-safe work only. Work that a hook must never see half done is
// bracketed as uninterruptible; a signal arriving inside is acted on when the
// bracket closes.
#pragma once

#include <atomic>
#include <csignal>

namespace process {

// Runs in the handler of an ending signal, before the default action ends the
// process; async-signal-safe work only.
using EndingHook = void (*)();

// Adds a hook (at most four, run in the order added). The first call installs
// the handlers; a signal the process was started to ignore stays ignored.
void onEndingSignal(EndingHook hook);

// Whether the process was started with signal ignored (as under nohup).
bool ignoredAtStart(int signal);

// Ends the process as signal does when it arrives: the hooks, then the
// signal's default action. Returns only if that action does not end the process.
void endBySignal(int signal);

namespace detail {
extern volatile std::sig_atomic_t uninterruptible;
extern volatile std::sig_atomic_t pendingSignal;
void endByPendingSignal();
}  // namespace detail

// Opens a stretch of work the hooks must not interrupt; not nested.
inline void beginUninterruptible() {
  detail::uninterruptible = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Closes it, and ends the process now if an ending signal came meanwhile.
inline void endUninterruptible() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  detail::uninterruptible = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (detail::pendingSignal != 0) [[unlikely]] detail::endByPendingSignal();
}

}  // namespace process
