// Ending events on Windows: the console's interrupt keys, the closing of its
// window, logging off and shutting down. Until a hook is added they end the
// process by the system's default handling, with nothing of ours run first;
// a hook is run by a console control handler that meets the program's thread
// at the stretches' lock (the contract is in ending_signals.h).
#include <cstdlib>
#include <windows.h>

#include "ending_signals.h"

namespace process {

namespace detail {
volatile std::sig_atomic_t uninterruptible = 0;
volatile std::sig_atomic_t pendingSignal = 0;
void endByPendingSignal() { pendingSignal = 0; }
StretchGate stretchGate = nullptr;
}  // namespace detail

namespace {

constexpr int MAX_HOOKS = 4;
EndingHook hooks[MAX_HOOKS] = {};
volatile LONG hookCount = 0;

// Held by the program's thread through each stretch, and by the handler from
// the event on. Only the program's thread begins stretches.
SRWLOCK stretchLock = SRWLOCK_INIT;
bool stretchHeld = false;
// Set once the hooks have run: the system's exit may run the board's
// destructor on the handler's own thread, which holds the lock already.
volatile LONG hooksDone = 0;

void passGate(bool entering) {
  if (hooksDone != 0) return;
  if (entering) {
    AcquireSRWLockExclusive(&stretchLock);
    stretchHeld = true;
  } else if (stretchHeld) {
    // A stretch begun before the gate was in place holds no lock.
    stretchHeld = false;
    ReleaseSRWLockExclusive(&stretchLock);
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  // From here on the program's thread is outside every stretch and stops at
  // its next one; a second event waits here until the first has ended us.
  AcquireSRWLockExclusive(&stretchLock);
  for (LONG i = 0; i < hookCount; ++i) hooks[i]();
  InterlockedExchange(&hooksDone, 1);
  // Not handled: the system's default handling ends the process, with its
  // own status. The lock stays taken, so the program's thread begins no
  // stretch until then.
  return FALSE;
}

}  // namespace

void onEndingSignal(EndingHook hook) {
  if (hookCount >= MAX_HOOKS) return;
  // Called on the program's thread inside a stretch, as the records are
  // opened: the handler cannot run the hooks while the list grows.
  hooks[hookCount] = hook;
  InterlockedIncrement(&hookCount);
  if (detail::stretchGate == nullptr) {
    detail::stretchGate = passGate;
    // The stretch this is called in began before the gate: it holds the lock
    // from now to its end, as every later one will.
    if (detail::uninterruptible != 0) passGate(true);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  }
}

bool ignoredAtStart(int) { return false; }

void endBySignal(int signal) { std::raise(signal); }

}  // namespace process
