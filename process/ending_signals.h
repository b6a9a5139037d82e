// Signals that end the process, and the one statement of what may run when one
// comes. The programs keep each signal's default action and only get a chance
// to put things in order first.
//
// The signal-safety contract (every other comment on signals points here):
//
// - Ending signals are the catchable signals whose default action ends the
//   process, but for the program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
//   SIGABRT, SIGTRAP, SIGSYS), which keep their default untouched. One handler
//   serves them all: it runs the hooks with every ending signal held back, then
//   the signal's default action, so the process ends with the status it would
//   have had without us. A signal ignored when the process started stays
//   ignored. The file-size signal (SIGXFSZ) is ignored from the start instead
//   (see guardStandardStreams): past a size limit a write fails, and is said.
// - A hook, and everything it calls, does async-signal-safe work only: no
//   allocation, no stdio, no locale, no lock; text is formatted by hand into
//   fixed buffers and written with write(). That is why the simulated board's
//   records and their messages are written that way everywhere.
// - Nothing may wait on I/O without bound once an ending signal has come. A
//   write that may block waits in waitWritable() (ending_signals_posix.h), which
//   gives all the waits after the signal one short budget in all, well under
//   half a second, and then gives up; the record that lost text says so.
// - Protected stretches (Uninterruptible below) bracket work a hook must never
//   see half done: while the simulated board keeps records, one board
//   operation's trace line together with its count and a part of a run of
//   fast pulses (at most a buffer of its trace lines) with its counts; opening
//   the records, and finishing them at an orderly end or at the exit.
//   A signal that comes inside a stretch is only noted; the stretch ends the
//   process by it when it closes. Stretches never nest, and their writes wait
//   only through waitWritable(), so no stretch holds a signal off for long.
// - Outside a stretch the handler ends the process at once, whatever it was
//   doing: reading input, sleeping through a pulse, writing the console.
//
// On Windows (ending_signals_windows.cpp) the ending events are the console's:
// Ctrl-C, Ctrl-Break, the closing of the console window, logging off and
// shutting down. Until a hook is added they keep the system's default
// handling untouched (the real-board programs add none). A hook is run by a
// console control handler on a thread of the system's making, beside the
// program's own thread, and the two meet at a lock: every protected stretch
// holds it (the gate below), and the handler takes it and never gives it back.
// So the hooks run while the program's thread is outside every stretch, and
// that thread stops at the next stretch it begins; it is not suspended, so it
// releases whatever else it holds (the heap, the C runtime's stream locks).
// Once the hooks have run, the handler leaves the event to the system's
// default handling, which ends the process with its own status. A hook there
// is thread-safe rather than async-signal-safe, yet keeps to the same rules,
// since the same code serves both systems.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace process {

// Runs in the handler of an ending signal, before the default action ends the
// process; async-signal-safe work only.
using EndingHook = void (*)();

// Adds a hook (at most four, run in the order added). The first call installs
// the handler for every ending signal but those ignored at the start.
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

// Where the ending events come on another thread (Windows), each stretch
// passes this gate on entering (true) and leaving (false); null elsewhere.
using StretchGate = void (*)(bool entering);
extern StretchGate stretchGate;

// A stretch begun inside another would end the outer one's protection with its
// own end: a fault of the program, stopped in every build, not only under assert.
[[noreturn]] inline void stretchesNested() {
  std::fputs("protected stretches do not nest\n", stderr);
  std::abort();
}
}  // namespace detail

// A protected stretch, from construction to destruction (see the contract
// above). Cheap enough for every board operation: two stores and three tests,
// and on Windows the gate's lock.
class Uninterruptible {
 public:
  Uninterruptible() {
    if (detail::uninterruptible != 0) [[unlikely]]
      detail::stretchesNested();
    if (detail::stretchGate != nullptr) [[unlikely]]
      detail::stretchGate(true);
    detail::uninterruptible = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  // Ends the process now if an ending signal came meanwhile.
  ~Uninterruptible() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    detail::uninterruptible = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (detail::pendingSignal != 0) [[unlikely]]
      detail::endByPendingSignal();
    if (detail::stretchGate != nullptr) [[unlikely]]
      detail::stretchGate(false);
  }
  Uninterruptible(const Uninterruptible&) = delete;
  Uninterruptible& operator=(const Uninterruptible&) = delete;
};

}  // namespace process
