// Facts about the ending signals of process/: which signals they are, what a
// signal inside a protected stretch does, and how long a write may wait for a
// reader once one has come. Each case that ends a process runs in a child.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "ending_signals.h"
#include "ending_signals_posix.h"

namespace {

void say(const char* text) {
  const ssize_t written = write(2, text, std::strlen(text));
  static_cast<void>(written);
}

void hookSays() { say("hook ran\n"); }

std::set<int> endingSignals() {
  int list[process::MAX_ENDING_SIGNALS];
  const int count = process::endingSignals(list);
  return std::set<int>(list, list + count);
}

bool onLinux() {
  utsname system{};
  return uname(&system) == 0 && std::string(system.sysname) == "Linux";
}

// A pipe with no room left; returns its write end, or -1.
int fullPipe() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  static const char block[4096] = {};
  while (write(ends[1], block, sizeof block) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  return ends[1];
}

TEST(EndingSignals, AllThatEndTheProcessButFaults) {
  const std::set<int> ending = endingSignals();
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                     SIGVTALRM, SIGPROF, SIGXCPU}) {
    EXPECT_EQ(ending.count(signal), 1u) << strsignal(signal);
  }
  // Faults of the program itself, the file-size signal (ignored instead), those
  // no handler can catch, and those whose default does not end the process.
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXFSZ, SIGKILL,
                     SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH}) {
    EXPECT_EQ(ending.count(signal), 0u) << strsignal(signal);
  }
  if (!onLinux()) return;
  std::set<int> onThisSystem = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) onThisSystem.insert(signal);
  EXPECT_EQ(ending, onThisSystem);
}

TEST(EndingSignalsDeathTest, HooksThenDefaultAction) {
  for (int signal : endingSignals()) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          const rlimit noCore{};
          setrlimit(RLIMIT_CORE, &noCore);
          process::onEndingSignal(hookSays);
          kill(getpid(), signal);
          say("lived on\n");
          std::_Exit(0);
        },
        testing::KilledBySignal(signal), "^hook ran\n$");
  }
}

TEST(EndingSignalsDeathTest, IgnoredAtStartStays) {
  EXPECT_EXIT(
      {
        std::signal(SIGUSR1, SIG_IGN);
        process::onEndingSignal(hookSays);
        kill(getpid(), SIGUSR1);
        if (process::ignoredAtStart(SIGUSR1) && !process::ignoredAtStart(SIGUSR2)) say("ignored\n");
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "^ignored\n$");
}

TEST(EndingSignalsDeathTest, ActedOnWhenStretchCloses) {
  EXPECT_EXIT(
      {
        process::onEndingSignal(hookSays);
        {
          const process::Uninterruptible stretch;
          kill(getpid(), SIGTERM);
          say("still inside\n");
        }
        say("after the stretch\n");
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "^still inside\nhook ran\n$");
}

TEST(EndingSignalsDeathTest, StretchesDoNotNest) {
  // In every build: the default one is built without assert.
  EXPECT_DEATH(
      {
        const process::Uninterruptible outer;
        const process::Uninterruptible inner;
      },
      "do not nest");
}

TEST(WaitWritable, GoesOnAtOnceWhereThereIsRoom) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_TRUE(process::waitWritable(ends[1]));
  // A reader gone is for the write to report, not a reason to wait.
  close(ends[0]);
  EXPECT_TRUE(process::waitWritable(ends[1]));
  close(ends[1]);
}

TEST(WaitWritableDeathTest, GivesUpAfterASignal) {
  EXPECT_EXIT(
      {
        process::onEndingSignal(hookSays);
        const int stalled = fullPipe();
        {
          const process::Uninterruptible stretch;
          // The signal comes while the wait has begun, as Ctrl-C would.
          itimerval soon{};
          soon.it_value.tv_usec = 20000;
          setitimer(ITIMER_REAL, &soon, nullptr);
          if (!process::waitWritable(stalled)) say("gave up\n");
          // What is left of the budget still lets a message out where there is room.
          if (process::waitWritable(2)) say("said so\n");
        }
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGALRM), "^gave up\nsaid so\nhook ran\n$");
}

}  // namespace
