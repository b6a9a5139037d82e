// Opening an input file on Windows: through the C runtime, kept only when it
// is a regular file (a name can stand for a device there too).
#include "input_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace fractrace {
namespace {

bool isDirectory(const char* name) {
  struct _stat64 status = {};
  return _stat64(name, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

}  // namespace

OpenedInput openInputFile(const char* name) {
  // Binary, as on every other system: text mode would end the file at a DOS
  // end-of-file mark (0x1A) that other systems read as a byte. Line ends need
  // no translation, since a carriage return is blank to the reader.
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    const int error = errno;
    if (error == ENOENT) return {nullptr, true, {}};
    // Windows refuses to open a directory as a file, with "permission denied".
    if (isDirectory(name)) return notOpened("is a directory, not a file", 0);
    // Any other reason goes with the same operator message, and is said besides.
    OpenedInput result = notOpened(std::strerror(error), 0);
    result.unopened = true;
    return result;
  }
  struct _stat64 status = {};
  if (_fstat64(_fileno(file), &status) != 0) {
    const int error = errno;
    std::fclose(file);
    return notOpened("could not be opened", error);
  }
  if ((status.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(file);
    return notOpened("is a device, not a file", 0);
  }
  return {file, false, {}};
}

}  // namespace fractrace
