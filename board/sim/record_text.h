// Text for the simulated board's records and messages, written with write()
// from a fixed buffer and formatted by hand, so that the same code writes the
// records at an orderly end and inside a signal handler (ending_signals.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../wide_count.h"

namespace board::sim {

// What the records write to, which decides how a write may wait.
enum class Sink {
  newFile,  // a record's new regular file (or a scratch file): no reader can make it wait
  direct,   // a target written directly, a FIFO, pipe or terminal: its reader may stop
            // reading, or go away, which is then an EPIPE failure and not a SIGPIPE
  console,  // standard error: its reader may stop reading
};

// Writes all size bytes to fd, going on after partial writes and EINTR. A
// direct target or the console that cannot take more yet (blocking or not)
// is waited for in process::waitWritable. Returns 0, or the errno of the
// failure: EAGAIN when the wait gave up after an ending signal.
int writeAll(int fd, const char* data, std::size_t size, Sink sink);

// The usual English text of an errno value, or null for one not known here.
const char* errorText(int error);
// The same for the errno values only some systems have (record_write_*.cpp).
const char* platformErrorText(int error);

// A buffered text writer on a file descriptor. The first failed write is kept
// and everything after it is dropped.
class RecordText {
 public:
  RecordText(int fd, Sink sink) : fd_(fd), sink_(sink) {}
  RecordText(const RecordText&) = delete;
  RecordText& operator=(const RecordText&) = delete;

  RecordText& text(const char* s);
  RecordText& text(const char* s, std::size_t size);
  RecordText& number(uint64_t value);
  RecordText& number(WideCount value);
  RecordText& signedNumber(int64_t value);
  // value rounded to `decimals` places (0..6), as "%.Nf" would print it;
  // magnitudes beyond 9e18 / 10^decimals are clamped there, NaN reads as 0.
  RecordText& fixed(double value, int decimals);
  // "(<text of error>)", or "(error <n>)" for an errno not known here.
  RecordText& errorOf(int error);

  // Writes out what is buffered; returns 0 or the errno of the first failure.
  int finish();

 private:
  void put(const char* data, std::size_t size);

  int fd_;
  Sink sink_;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[8192];
};

}  // namespace board::sim
