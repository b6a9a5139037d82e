// Refusal messages, all in the style of the plotter's own early stops.
#include "refusal.h"

#include <cstdio>
#include <cstring>

#include "stop_message.h"

namespace fractrace {

// The sentences are made in fixed buffers: a refusal may be said because memory
// ran out (a file that could not be opened under a tight limit), where a
// string that needs memory would end the program before its message.
constexpr std::size_t SENTENCE_MAX = 512;

void refuse(std::FILE* out, const char* subject, const char* problem) {
  char sentence[SENTENCE_MAX];
  std::snprintf(sentence, sizeof sentence, "%s %s", subject, problem);
  process::sayTerminated(out, sentence);
}

void refuseUnreadable(std::FILE* out, const char* source, int error) {
  char problem[SENTENCE_MAX];
  std::snprintf(problem, sizeof problem, "could not be read (%s)",
                error != 0 ? std::strerror(error) : "read error");
  refuse(out, source, problem);
}

}  // namespace fractrace
