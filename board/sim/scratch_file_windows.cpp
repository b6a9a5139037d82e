// The plot's scratch file on Windows: a file in the user's temporary folder
// that the system deletes when its one handle closes, however the process ends.
#include <cerrno>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "scratch_file.h"

namespace board::sim {

int openScratchFile() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD size = GetTempPathW(MAX_PATH + 1, folder);
  wchar_t path[MAX_PATH + 1] = {};
  if (size == 0 || size > MAX_PATH || GetTempFileNameW(folder, L"plt", 0, path) == 0) {
    errno = ENOENT;
    return -1;
  }
  // GetTempFileNameW made the file; from here on it goes with its handle.
  const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(path);
    errno = EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
  }
  return fd;
}

ssize_t readScratch(int fd, char* data, std::size_t size, off_t at) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const unsigned long long offset = static_cast<unsigned long long>(at);
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD wanted = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  DWORD got = 0;
  if (ReadFile(file, data, wanted, &got, &where)) return static_cast<ssize_t>(got);
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

}  // namespace board::sim
