// The running program's file on Windows, from the module of the process. The
// ANSI form: a name that does not fit the code page comes out with '?' rather
// than failing.
#include "executable_path.h"

#include <windows.h>

namespace process {

std::filesystem::path executablePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(path);
}

}  // namespace process
