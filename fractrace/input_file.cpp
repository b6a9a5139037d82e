// What both platforms' openers say about a file they did not open.
#include "input_file.h"

#include <cstring>

namespace fractrace {

OpenedInput notOpened(const char* problem, int error) {
  OpenedInput result{nullptr, false, {}};
  if (error != 0) {
    std::snprintf(result.problem, sizeof result.problem, "%s (%s)", problem, std::strerror(error));
  } else {
    std::snprintf(result.problem, sizeof result.problem, "%s", problem);
  }
  return result;
}

}  // namespace fractrace
