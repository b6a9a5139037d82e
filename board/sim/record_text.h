// Text for the simulated board's records and messages, written with write()
// from a fixed buffer and formatted by hand, so that the same code writes the
// records at an orderly end and inside a signal handler (ending_signals.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../wide_count.h"

namespace board::sim {

// Writes all size bytes to fd, going on after partial writes and EINTR, and
// waiting for a descriptor that cannot take more yet (blocking or not) in
// process::waitWritable. Returns 0, or the errno of the failure: EAGAIN when
// the wait gave up after an ending signal. With quietPipe, a reader that went
// away is an EPIPE failure only, not a SIGPIPE that ends the process.
int writeAll(int fd, const char* data, std::size_t size, bool quietPipe);

// The usual English text of an errno value, or null for one not known here.
const char* errorText(int error);
// The same for the errno values only some systems have (record_write_*.cpp).
const char* platformErrorText(int error);

// A buffered text writer on a file descriptor. The first failed write is kept
// and everything after it is dropped.
class RecordText {
 public:
  RecordText(int fd, bool quietPipe) : fd_(fd), quietPipe_(quietPipe) {}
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
  bool quietPipe_;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[8192];
};

}  // namespace board::sim
