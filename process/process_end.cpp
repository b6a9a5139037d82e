// Finishing the process's outputs at its orderly end.
#include "process_end.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standard_streams.h"

namespace process {
namespace {

constexpr int MAX_FINISHERS = 4;
Finisher finishers[MAX_FINISHERS] = {};
int finisherCount = 0;

// The console text is the operator's record of the run: a full disk or a
// vanished output must not pass as success.
bool consoleWritten() {
  if (closedAtStart(1)) {
    std::fputs("Console text: standard output was closed; all of it was lost.\n", stderr);
    return false;
  }
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int error = errno != 0 ? errno : standardOutputError();
  std::fprintf(stderr, "Console text: writing standard output failed (%s); some of it was lost.\n",
               error != 0 ? std::strerror(error) : "write error");
  return false;
}

}  // namespace

void atFinish(Finisher finisher) {
  if (finisherCount < MAX_FINISHERS) finishers[finisherCount++] = finisher;
}

int finishProcess(int status) {
  bool complete = true;
  for (int i = 0; i < finisherCount; ++i) complete = finishers[i]() && complete;
  complete = consoleWritten() && complete;
  return complete ? status : 1;
}

}  // namespace process
