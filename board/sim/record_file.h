// One of the simulated board's records (the trace, the plot or the report) and
// the file it goes to. A record never destroys anything: it is written to a new
// file in its target's folder, without a name where the system allows it, and
// takes the target's name only when complete and on the disk, so the last good
// file stays until a new one is ready. A target that exists and is not a regular
// file (a terminal, a FIFO, a character device) is written directly and never
// replaced; a block device or a folder is never written. Refused too: a target
// reached through a link another user planted in a sticky folder anyone may
// write to (the kernel's rule for such links, applied whatever the system's
// setting); a target that is the same file as another record's, by any name
// (the same folder, by device and inode, and the same name, or the same
// existing file), direct targets included; a file this process reads (as
// declared in read_files.h), also while it does not exist, or holds open (its
// input, its console); a mount point; and a target its folder will not let this
// process replace. The target's folder is held open from the start, so the
// name is replaced in that folder whatever becomes of the path, a name of any
// length fits, and the folder's sync needs no descriptor at the end. A record
// that is not written at the end, whatever the reason, is a lost record.
// On Windows (record_file_windows.cpp) the same rules, in that system's terms:
// files are told apart by volume serial number and file index, the new file
// keeps the target's hidden, system and not-indexed attributes, is flushed and
// then moved over the target, a read-only target is refused, a console, a
// device or a pipe is written directly but for the pipe this process reads
// (pipes are told apart by name), and a failure is said in the same words
// (record_file_messages.cpp).
#pragma once

#include <climits>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

#include "record_text.h"

namespace board::sim {

// Why a target that is this program's own input is refused, on every system.
inline constexpr const char* OWN_INPUT = "it is this program's standard input";

class RecordFile {
 public:
  // what: "trace", "plot" or "report", as the messages name the record.
  explicit constexpr RecordFile(const char* what) : what_(what) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the record for the file at path, or says on standard error why not
  // ("Board trace: cannot write <path> (<why>); running without a trace.") and
  // stays closed. others: records opened before, whose files this one must not
  // share. path must stay valid as long as the record (the environment's do).
  void open(const char* path, const RecordFile* const* others, int otherCount);

  // Whether the record takes text: open, and no write has failed.
  bool writable() const { return fd_ >= 0 && error_ == 0; }
  int fd() const { return fd_; }
  // A target written directly may be a pipe whose reader goes away.
  bool direct() const { return !replacing_; }

  // Appends size bytes; the first failure is said once on standard error and
  // ends the writing. Async-signal-safe.
  void write(const char* data, std::size_t size);
  // Marks the record failed with errno value error and says so, once.
  void fail(int error);

  // Closes the record and, once the new file's data is on the disk, gives it
  // the target's name and syncs the folder, unless anything failed or the
  // target is now a file this process holds open (then the target stays as it
  // was). Returns false when some of the record was lost or not written, which
  // it has said on standard error. Async-signal-safe; later calls do nothing.
  bool complete();

 private:
  void openDirect(const struct stat& named, const RecordFile* const* others, int otherCount);
  void openReplacing(const RecordFile* const* others, int otherCount);
  // The first of others whose file is this one's, or null.
  const RecordFile* sharingWith(const RecordFile* const* others, int otherCount) const;
  bool readByThisProcess() const;
  bool sharesFileWith(const RecordFile& other) const;
  bool replaceableHere() const;
  bool openNewFile();
  void closeFolder();
  int openHiddenFile();
  bool makeHiddenName(unsigned long attempt);
  void keepOwnerAndMode(int fd) const;
  void replaceTarget(int fd);
  void moveIntoPlace(int fd);
  bool nameHidden(int fd);
  void syncFolder();
  // Say on standard error why the record will not be written: a failure to
  // open it, a reason of our own, another record going to the same file, or a
  // file held open (at the start, or found when the record is complete).
  void refuse(int error);
  void refuseBecause(const char* why);
  void refuseShared(const char* otherRecord);
  void refuseHeldOpen(bool atStart);

  const char* what_;
  const char* named_ = nullptr;  // the path as given, for messages
  char target_[PATH_MAX] = {};   // the file to replace, links resolved
  const char* name_ = "";        // its last component, within target_
  // The new file's hidden name in its folder, if it has one: a name of up to
  // 255 bytes, the limit of the file systems that have one (NAME_MAX).
  char temp_[256] = {};
  int folderFd_ = -1;       // the target's folder, open from the start
  dev_t folderDevice_ = 0;  // and its identity
  ino_t folderInode_ = 0;
  dev_t device_ = 0;  // the target's identity when it exists
  ino_t inode_ = 0;
  mode_t mode_ = 0;                   // and its permissions, owner and group,
  decltype(stat::st_uid) owner_ = 0;  // which the new file keeps
  decltype(stat::st_gid) group_ = 0;
  // Where ino_t cannot tell files apart (Windows' 64-bit file index, with the
  // volume's serial number in device_).
  unsigned long long fileIndex_ = 0;
  // And the attributes the new file keeps there (hidden, system, not indexed).
  unsigned long keptAttributes_ = 0;
  int descriptorLimit_ = 0;  // descriptors below this may be open
  bool exists_ = false;
  bool replacing_ = false;
  bool unnamed_ = false;  // the new file has no name until it is complete
  bool hidden_ = false;   // temp_ names the new file
  bool placed_ = false;   // the new file has the target's name
  int fd_ = -1;
  int error_ = 0;      // the first failure; the record is lost or incomplete
  bool lost_ = false;  // what complete() returns once done
};

inline void RecordFile::write(const char* data, std::size_t size) {
  if (!writable()) return;
  if (const int error = writeAll(fd_, data, size, direct() ? Sink::direct : Sink::newFile)) {
    fail(error);
  }
}

inline const RecordFile* RecordFile::sharingWith(const RecordFile* const* others,
                                                 int otherCount) const {
  for (int i = 0; i < otherCount; ++i) {
    if (sharesFileWith(*others[i])) return others[i];
  }
  return nullptr;
}

// Whether any descriptor of this process below limit is open on the regular
// file with this device and inode. Async-signal-safe.
bool heldOpenByThisProcess(dev_t device, ino_t inode, int limit);

}  // namespace board::sim
