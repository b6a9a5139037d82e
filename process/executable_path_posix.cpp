// The running program's file on POSIX systems: Linux names it in /proc; where
// there is no /proc (macOS, the BSDs without it mounted) it stays unknown.
#include "executable_path.h"

#include <system_error>

namespace process {

std::filesystem::path executablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace process
