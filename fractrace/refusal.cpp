// Refusal messages, all in the style of the plotter's own early stops.
#include "refusal.h"

#include <cstring>
#include <string>

#include "stop_message.h"

namespace fractrace {

void refuse(std::FILE* out, const char* subject, const char* problem) {
  process::sayTerminated(out, (std::string(subject) + " " + problem).c_str());
}

void refuseUnreadable(std::FILE* out, const char* source, int error) {
  const std::string problem =
      std::string("could not be read (") + (error != 0 ? std::strerror(error) : "read error") + ")";
  refuse(out, source, problem.c_str());
}

}  // namespace fractrace
