// Refusal messages, all in the style of the plotter's own early stops.
#include "refusal.h"

#include <cstring>
#include <string>

namespace fractrace {

void refuse(std::FILE* out, const char* subject, const char* problem) {
  std::fprintf(out, "\n\n%s %s. Program terminated.\n\n", subject, problem);
}

void refuseUnreadable(std::FILE* out, const char* source, int error) {
  const std::string problem =
      std::string("could not be read (") + (error != 0 ? std::strerror(error) : "read error") + ")";
  refuse(out, source, problem.c_str());
}

}  // namespace fractrace
