// Records on Windows, by the rules of record_file.h in this system's terms: a
// new file in the target's folder, flushed to the disk and then moved over the
// target in one step, so that the last good file stays until the new one is
// whole. Files are told apart by volume serial number and file index, whatever
// name reaches them; a console, a pipe or another device is written directly.
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "../decimal.h"
#include "read_files.h"
#include "record_file.h"
#include "record_text.h"

namespace board::sim {
namespace {

// A full path of the ANSI code page, as the environment gave it, and room for
// the new file's name beside it.
constexpr int WIDE_MAX = PATH_MAX + 256;

// The errno value that says in the records' words what a failed call met.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

bool widen(const char* path, wchar_t* wide) {
  return MultiByteToWideChar(CP_ACP, 0, path, -1, wide, WIDE_MAX) != 0;
}

bool sameName(const char* a, const char* b) {
  wchar_t wideA[WIDE_MAX];
  wchar_t wideB[WIDE_MAX];
  return widen(a, wideA) && widen(b, wideB) &&
         CompareStringOrdinal(wideA, -1, wideB, -1, TRUE) == CSTR_EQUAL;
}

// A file's identity: its volume's serial number and its index on the volume;
// and, read with it, its attributes (FILE_ATTRIBUTE_*).
struct Identity {
  DWORD volume = 0;
  unsigned long long index = 0;
  DWORD attributes = 0;
};

bool identityOf(HANDLE file, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.attributes = info.dwFileAttributes;
  return true;
}

// The identity of the existing file or folder at path, opened for nothing.
bool identityAt(const char* path, Identity& identity) {
  wchar_t wide[WIDE_MAX];
  if (!widen(path, wide)) return false;
  const HANDLE file = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = identityOf(file, identity);
  CloseHandle(file);
  return known;
}

// Whether the standard input, output or error of this process is a file on
// the disk with this identity: replacing it would pull it from under us.
bool heldOpenAsStandardStream(DWORD volume, unsigned long long index) {
  for (int fd = 0; fd <= 2; ++fd) {
    const HANDLE held = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (held == INVALID_HANDLE_VALUE || held == nullptr || GetFileType(held) != FILE_TYPE_DISK) {
      continue;
    }
    Identity identity;
    if (identityOf(held, identity) && identity.volume == volume && identity.index == index) {
      return true;
    }
  }
  return false;
}

// The name of a pipe among the system's pipes (\answers for \\.\pipe\answers),
// into name (WIDE_MAX characters); false for a pipe that shows none.
bool pipeName(HANDLE pipe, wchar_t* name) {
  struct {
    FILE_NAME_INFO info;
    wchar_t more[WIDE_MAX];
  } named = {};
  if (GetFileType(pipe) != FILE_TYPE_PIPE ||
      !GetFileInformationByHandleEx(pipe, FileNameInfo, &named, sizeof named)) {
    return false;
  }
  const DWORD size = named.info.FileNameLength / sizeof(wchar_t);
  if (size == 0 || size >= WIDE_MAX) return false;
  std::memcpy(name, named.info.FileName, size * sizeof(wchar_t));
  name[size] = L'\0';
  return true;
}

// The name of the pipe a full path names (\answers for \\.\pipe\answers),
// into name (WIDE_MAX characters); false for a path that names no pipe here.
bool pipeNameAt(const wchar_t* path, wchar_t* name) {
  constexpr wchar_t PIPES[] = L"\\\\.\\pipe\\";
  constexpr int PIPES_SIZE = sizeof PIPES / sizeof PIPES[0] - 1;
  const std::size_t size = std::wcslen(path);
  if (size <= std::size_t{PIPES_SIZE} ||
      CompareStringOrdinal(path, PIPES_SIZE, PIPES, PIPES_SIZE, TRUE) != CSTR_EQUAL) {
    return false;
  }
  name[0] = L'\\';
  std::wmemcpy(name + 1, path + PIPES_SIZE, size - PIPES_SIZE + 1);
  return true;
}

// Whether name is that of the pipe this process reads as its standard input,
// by either end: the record would come back to us as answers, or wait for
// ever for a reader that is ourselves. Pipes are told apart by name; one that
// shows no name is never taken for another.
bool isStandardInputPipe(const wchar_t* name) {
  const HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(0));
  wchar_t ours[WIDE_MAX];
  return input != INVALID_HANDLE_VALUE && input != nullptr && pipeName(input, ours) &&
         CompareStringOrdinal(ours, -1, name, -1, TRUE) == CSTR_EQUAL;
}

bool append(char* text, std::size_t capacity, const char* more, std::size_t size) {
  const std::size_t used = std::strlen(text);
  if (used + size >= capacity) return false;
  std::memcpy(text + used, more, size);
  text[used + size] = '\0';
  return true;
}

bool append(char* text, std::size_t capacity, const char* more) {
  return append(text, capacity, more, std::strlen(more));
}

bool appendNumber(char* text, std::size_t capacity, unsigned long value) {
  char digits[DECIMAL_MAX];
  const char* start = decimalDigits(digits + DECIMAL_MAX, value);
  return append(text, capacity, start, static_cast<std::size_t>(digits + DECIMAL_MAX - start));
}

// The full path of the file named `name` in the folder of target (whose last
// component starts at targetName).
bool besideTarget(const char* target, const char* targetName, const char* name, wchar_t* wide) {
  char path[WIDE_MAX] = {};
  return append(path, sizeof path, target, static_cast<std::size_t>(targetName - target)) &&
         append(path, sizeof path, name) && widen(path, wide);
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a replaced file's owner chose for it, which the new file keeps, as the
// Linux build keeps owner and mode. The archive bit is the system's, set on
// any file written since the last backup.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives the new file the attributes of the one it replaces. Not every file
// system keeps them all; where one is lost, the record is still whole.
void keepAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes = attributes | FILE_ATTRIBUTE_ARCHIVE;
  SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

}  // namespace

void RecordFile::open(const char* path, const RecordFile* const* others, int otherCount) {
  named_ = path;
  char* lastName = nullptr;
  const DWORD size = GetFullPathNameA(path, PATH_MAX, target_, &lastName);
  if (size == 0) return refuse(errnoOf(GetLastError()));
  if (size >= PATH_MAX) return refuse(ENAMETOOLONG);
  // A device (NUL, CON, COM1) has a full path in the device namespace; any
  // other path that ends in a separator names a folder.
  const bool device = std::strncmp(target_, "\\\\.\\", 4) == 0;
  if (!device && (lastName == nullptr || *lastName == '\0')) return refuse(EISDIR);
  name_ = device ? target_ + 4 : lastName;
  wchar_t wide[WIDE_MAX];
  if (!widen(target_, wide)) return refuse(ENOENT);
  // Our own input pipe, known by its name before it is opened: opening it
  // would connect to it, and our input would end when we let go.
  wchar_t pipe[WIDE_MAX];
  if (pipeNameAt(wide, pipe) && isStandardInputPipe(pipe)) return refuseBecause(OWN_INPUT);
  // Opened for writing to learn what it is; nothing is written to a file here.
  const HANDLE file =
      CreateFileW(wide, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return openReplacing(others, otherCount);
    // A folder, a file we may not write, or one whose opener shares it with
    // no writer (as cmd opens a file it gives us for input): which, is told
    // by opening it for nothing.
    Identity identity;
    const bool known = identityAt(target_, identity);
    if (known && (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse(EISDIR);
    if (known && heldOpenAsStandardStream(identity.volume, identity.index)) {
      return refuseHeldOpen(true);
    }
    return refuse(errnoOf(error));
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    // A console, the NUL device, a pipe: written as it is, never replaced.
    // A console may be both input and output; our own input pipe, reached by
    // another name, may not.
    if (pipeName(file, pipe) && isStandardInputPipe(pipe)) {
      CloseHandle(file);
      return refuseBecause(OWN_INPUT);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);
      return refuse(EMFILE);
    }
    exists_ = true;
    if (const RecordFile* other = sharingWith(others, otherCount)) {
      _close(fd);
      exists_ = false;
      return refuseShared(other->what_);
    }
    fd_ = fd;
    return;
  }
  Identity identity;
  const bool known = identityOf(file, identity);
  const DWORD error = GetLastError();
  CloseHandle(file);
  // A disk or a volume opened by its device name has no file index.
  if (!known && device) return refuseBecause("it is a disk or a volume");
  if (!known) return refuse(errnoOf(error));
  // Windows never opens a read-only file for writing, but wine does for a
  // privileged user: such a file stays as its owner asked, whoever runs us.
  if ((identity.attributes & FILE_ATTRIBUTE_READONLY) != 0) return refuse(EACCES);
  exists_ = true;
  device_ = identity.volume;
  fileIndex_ = identity.index;
  keptAttributes_ = identity.attributes & KEPT_ATTRIBUTES;
  openReplacing(others, otherCount);
}

void RecordFile::openReplacing(const RecordFile* const* others, int otherCount) {
  // First, as the reason that matters most: the file may also be held open.
  if (readByThisProcess()) return refuseBecause("this program reads it");
  if (const RecordFile* other = sharingWith(others, otherCount)) {
    return refuseShared(other->what_);
  }
  if (exists_ && heldOpenAsStandardStream(device_, fileIndex_)) return refuseHeldOpen(true);
  if (!openNewFile()) return refuse(errno);
  replacing_ = true;
}

bool RecordFile::readByThisProcess() const {
  for (int i = 0; i < process::readFileCount(); ++i) {
    // By full path, so that the name counts while the file is missing (a
    // record must not become the file read next), and by identity, for
    // every other name of the same file: a hard link, a short name, a share.
    char read[PATH_MAX] = {};
    const DWORD size = GetFullPathNameA(process::readFile(i), PATH_MAX, read, nullptr);
    if (size > 0 && size < PATH_MAX && sameName(read, target_)) return true;
    Identity identity;
    if (exists_ && identityAt(process::readFile(i), identity) && identity.volume == device_ &&
        identity.index == fileIndex_) {
      return true;
    }
  }
  return false;
}

bool RecordFile::sharesFileWith(const RecordFile& other) const {
  if (other.fd_ < 0) return false;
  // Files on a disk, by identity; a device has no file index.
  if (exists_ && other.exists_ && fileIndex_ != 0 && device_ == other.device_ &&
      fileIndex_ == other.fileIndex_) {
    return true;
  }
  // A name not made yet, or a device: the same full path, in any case.
  return sameName(target_, other.target_);
}

bool RecordFile::openNewFile() {
  // ".<name>.<pid>.<n>.tmp" beside the target, so that the move that puts it
  // in place stays on one volume; the name is cut short to stay within a
  // name's limit.
  const std::size_t baseSize = std::strlen(name_) < 200 ? std::strlen(name_) : 200;
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    temp_[0] = '\0';
    wchar_t wide[WIDE_MAX];
    if (!(append(temp_, sizeof temp_, ".") && append(temp_, sizeof temp_, name_, baseSize) &&
          append(temp_, sizeof temp_, ".") &&
          appendNumber(temp_, sizeof temp_, GetCurrentProcessId()) &&
          append(temp_, sizeof temp_, ".") && appendNumber(temp_, sizeof temp_, attempt) &&
          append(temp_, sizeof temp_, ".tmp") && besideTarget(target_, name_, temp_, wide))) {
      errno = ENAMETOOLONG;
      return false;
    }
    const HANDLE file = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      errno = errnoOf(error);
      return false;
    }
    hidden_ = true;
    if (keptAttributes_ != 0) keepAttributes(file, keptAttributes_);
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(file);
      DeleteFileW(wide);
      hidden_ = false;
      errno = EMFILE;
      return false;
    }
    return true;
  }
  errno = EEXIST;
  return false;
}

bool RecordFile::complete() {
  if (fd_ < 0) return !lost_;
  const int fd = fd_;
  fd_ = -1;
  if (replacing_) {
    replaceTarget(fd);
  } else if (_close(fd) != 0) {
    fail(errno);
  }
  // A record that did not take its target's name is lost, whatever kept it out.
  lost_ = error_ != 0 || (replacing_ && !placed_);
  return !lost_;
}

void RecordFile::replaceTarget(int fd) {
  wchar_t temp[WIDE_MAX];
  wchar_t target[WIDE_MAX];
  const bool named = besideTarget(target_, name_, temp_, temp) && widen(target_, target);
  // The file may have become one this process holds open since the start:
  // never replace that.
  Identity now;
  bool heldOpen = false;
  if (error_ == 0 && identityAt(target_, now) && heldOpenAsStandardStream(now.volume, now.index)) {
    refuseHeldOpen(false);
    heldOpen = true;
  } else if (error_ == 0 && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
    // The data reaches the disk before the file takes the target's name, so a
    // power cut leaves the old file or the new one, whole.
    fail(errnoOf(GetLastError()));
  }
  _close(fd);
  if (error_ == 0 && !heldOpen && named) {
    if (MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      placed_ = true;
    } else {
      fail(errnoOf(GetLastError()));
    }
  } else if (error_ == 0 && !named) {
    fail(ENAMETOOLONG);
  }
  if (hidden_ && !placed_ && named) DeleteFileW(temp);
}

}  // namespace board::sim
