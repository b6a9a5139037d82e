// Console keys on POSIX systems: the controlling terminal (/dev/tty) in
// non-canonical mode without echo, one byte per key code, waited for with
// select() (poll() does not work on terminals everywhere). The interrupt keys
// stay on (ISIG), and the terminal gets its mode back on every way out: the
// normal end, the ending signals (a hook of the process's shared handler), and
// across Ctrl-Z and resume. A hang-up ends the process as its signal does.
#include "console_keys.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "ending_signals.h"
#include "ending_signals_posix.h"

namespace jogpad {

namespace {

// Shared with the signal handlers, so it lives at file scope; the handlers
// only read the modes, which are written before any handler is installed.
int terminalFd = -1;
termios savedMode{};
termios keyMode{};
// Whether the keys are taken over (the terminal should be in keyMode while we
// are in the foreground), and whether keyMode is what the terminal has now.
volatile sig_atomic_t keysOpen = 0;
volatile sig_atomic_t keyModeActive = 0;

// Stopping and resuming are ours to handle; the ending signals are the shared handler's.
constexpr int HANDLED_SIGNALS[] = {SIGTSTP, SIGCONT};
constexpr int HANDLED_COUNT = sizeof(HANDLED_SIGNALS) / sizeof(HANDLED_SIGNALS[0]);
struct sigaction previousActions[HANDLED_COUNT];
bool installed[HANDLED_COUNT] = {};

bool inForeground() { return tcgetpgrp(terminalFd) == getpgrp(); }

// Runs in handlers (ending_signals.h). TCSANOW, because waiting for output to
// drain could hang a handler behind a stopped (Ctrl-S) or hung-up terminal.
// With SIGTTOU held back, a change from the background just happens instead of
// stopping the process inside a handler.
void restoreMode() {
  if (!keyModeActive) return;
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(terminalFd, TCSANOW, &savedMode);
  keyModeActive = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The hook run before an ending signal's default action.
void restoreModeOnEnd() {
  const int savedErrno = errno;
  restoreMode();
  errno = savedErrno;
}

void enterKeyMode() {
  if (keysOpen && !keyModeActive && inForeground()) {
    if (tcsetattr(terminalFd, TCSANOW, &keyMode) == 0) keyModeActive = 1;
  }
}

void setDefault(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void installHandler(int signal, void (*handler)(int));

void onStop(int) {
  const int savedErrno = errno;
  restoreMode();
  setDefault(SIGTSTP);
  raise(SIGTSTP);
  // Unblocking lets the pending stop take effect here; the process resumes at
  // this point (or at once, if the stop is discarded for an orphaned group).
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  installHandler(SIGTSTP, onStop);
  enterKeyMode();
  errno = savedErrno;
}

// Also covers a stop we could not see (SIGSTOP, or a stop for terminal access),
// after which the terminal's mode may be anything: a shell that does not keep
// a job's terminal modes, or an operator's `stty sane` at its prompt, leaves
// it in line mode while we still count key mode as ours. So key mode is put
// back on every resume in the foreground, whatever we believe the mode is.
void onContinue(int) {
  const int savedErrno = errno;
  keyModeActive = 0;
  enterKeyMode();
  errno = savedErrno;
}

void installHandler(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A change of the terminal mode from the background would stop the process
  // inside the handler; with SIGTTOU held back it just happens.
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void installHandlers() {
  for (int i = 0; i < HANDLED_COUNT; ++i) {
    const int signal = HANDLED_SIGNALS[i];
    sigaction(signal, nullptr, &previousActions[i]);
    // A signal the process was started to ignore (a shell without job
    // control) stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    installHandler(signal, signal == SIGTSTP ? onStop : onContinue);
    installed[i] = true;
  }
}

void uninstallHandlers() {
  for (int i = 0; i < HANDLED_COUNT; ++i) {
    if (installed[i]) sigaction(HANDLED_SIGNALS[i], &previousActions[i], nullptr);
    installed[i] = false;
  }
}

// Holds the handled signals and the ending ones back while the shared state changes.
sigset_t blockHandledSignals() {
  sigset_t all = process::endingSignalSet();
  for (int signal : HANDLED_SIGNALS) sigaddset(&all, signal);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &all, &before);
  return before;
}

// Whether the terminal has input (or has hung up) within `timeout`; nullptr waits
// until it has, or a signal arrives.
bool terminalReadable(timeval* timeout) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(terminalFd, &readable);
  return select(terminalFd + 1, &readable, nullptr, nullptr, timeout) > 0;
}

}  // namespace

bool openConsoleKeys() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios mode{};
  // select() cannot watch a descriptor beyond its set; one so high means the
  // process inherited a thousand open files, and has no usable console.
  if (fd >= FD_SETSIZE || tcgetattr(fd, &mode) != 0) {
    close(fd);
    return false;
  }
  terminalFd = fd;
  savedMode = mode;
  keyMode = mode;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;

  static bool hooked = false;
  if (!hooked) process::onEndingSignal(restoreModeOnEnd);
  hooked = true;
  const sigset_t before = blockHandledSignals();
  installHandlers();
  keysOpen = 1;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // Started in the background, this stops until brought to the foreground, as
  // any full-screen terminal program does.
  int result;
  while ((result = tcsetattr(terminalFd, TCSANOW, &keyMode)) != 0 && errno == EINTR) {
  }
  if (result == 0) {
    keyModeActive = 1;
    // Keys typed before the instructions could be read (while the shell was
    // still busy, say) were not meant for us: only keys from now on act. At the
    // start only: after a resume (fg), keys typed are already meant for us.
    tcflush(terminalFd, TCIFLUSH);
  }
  return true;
}

void closeConsoleKeys() {
  if (terminalFd < 0) return;
  const sigset_t before = blockHandledSignals();
  keysOpen = 0;
  restoreMode();
  uninstallHandlers();
  close(terminalFd);
  terminalFd = -1;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool keyWaiting() {
  timeval now{0, 0};
  return terminalReadable(&now);
}

void waitForConsoleInput() { terminalReadable(nullptr); }

int readKey() {
  for (;;) {
    unsigned char code = 0;
    const ssize_t got = read(terminalFd, &code, 1);
    if (got == 1) return code;
    // A resumed stop or a handled signal: the key is still there.
    if (got < 0 && errno == EINTR) continue;
    // End of file or an I/O error: the terminal has hung up. Whether its
    // hang-up signal has arrived yet is chance; end as it would have ended us,
    // so that a hang-up has one outcome. Where it is ignored (nohup), say so.
    if (!process::ignoredAtStart(SIGHUP)) process::endBySignal(SIGHUP);
    return CONSOLE_GONE;
  }
}

}  // namespace jogpad
