// Hand-made formatting for the simulated board's records; the checked writes
// are the platform's (record_write_*.cpp).
#include "record_text.h"

#include <cerrno>
#include <cstring>

#include "../decimal.h"

namespace board::sim {

// Fixed English text for the common errno values, returned as string literals so that nothing is
// allocated; any other value goes to the platform's table, which may give null.
const char* errorText(int error) {
  // strerror may allocate and translate, which a signal handler must not do;
  // these are the failures opening, writing, closing and renaming a file meet.
  switch (error) {
    case EPERM: return "Operation not permitted";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    case ENXIO: return "No such device or address";
    case EBADF: return "Bad file descriptor";
    case EAGAIN: return "Resource temporarily unavailable";
    case ENOMEM: return "Cannot allocate memory";
    case EACCES: return "Permission denied";
    case EBUSY: return "Device or resource busy";
    case EEXIST: return "File exists";
    case EXDEV: return "Invalid cross-device link";
    case ENODEV: return "No such device";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case ENFILE: return "Too many open files in system";
    case EMFILE: return "Too many open files";
    case ETXTBSY: return "Text file busy";
    case EFBIG: return "File too large";
    case ENOSPC: return "No space left on device";
    case ESPIPE: return "Illegal seek";
    case EROFS: return "Read-only file system";
    case EMLINK: return "Too many links";
    case EPIPE: return "Broken pipe";
    case ENAMETOOLONG: return "File name too long";
    case ELOOP: return "Too many levels of symbolic links";
    case ENOTEMPTY: return "Directory not empty";
    case ECONNRESET: return "Connection reset by peer";
    default: return platformErrorText(error);
  }
}

// Measures s with strlen, so s must end in a NUL.
RecordText& RecordText::text(const char* s) { return text(s, std::strlen(s)); }

RecordText& RecordText::text(const char* s, std::size_t size) {
  put(s, size);
  return *this;
}

RecordText& RecordText::number(uint64_t value) {
  char digits[DECIMAL_MAX];
  // decimalDigits fills the digits backwards so that they end at the array's end, and returns
  // where they begin; the length is the distance from there to the end.
  const char* start = decimalDigits(digits + DECIMAL_MAX, value);
  put(start, static_cast<std::size_t>(digits + DECIMAL_MAX - start));
  return *this;
}

RecordText& RecordText::number(WideCount value) {
  char digits[WIDE_DECIMAL_MAX];
  // The same as the uint64_t version, with the larger buffer that WideCount's digits are given.
  const char* start = wideDecimalDigits(digits + WIDE_DECIMAL_MAX, value);
  put(start, static_cast<std::size_t>(digits + WIDE_DECIMAL_MAX - start));
  return *this;
}

RecordText& RecordText::signedNumber(int64_t value) {
  // The magnitude in unsigned arithmetic, so the most negative value is fine too.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    put("-", 1);
    // For -5 the cast gives 2^64-5, and 0 minus that wraps back to 5.
    magnitude = 0u - magnitude;
  }
  return number(magnitude);
}

RecordText& RecordText::fixed(double value, int decimals) {
  // Decimals outside 0..6 are pulled to the nearer end, which also keeps the seven-byte fraction
  // array large enough.
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = value < 0.0;
  const double magnitude = negative ? -value : value;
  // In range before the conversion, which is undefined for a double past it.
  double scaled = magnitude * static_cast<double>(scale) + 0.5;
  // This also catches NaN, which fails every comparison and so becomes 0.
  if (!(scaled < 9.0e18)) scaled = scaled > 0.0 ? 9.0e18 : 0.0;
  const uint64_t units = static_cast<uint64_t>(scaled);
  // A value that rounds to zero is printed without a minus sign.
  if (negative && units != 0) put("-", 1);
  number(units / scale);
  if (decimals > 0) {
    char fraction[7] = {'.'};
    uint64_t rest = units % scale;
    // Digits go from the last place back to index 1, after the point at index 0: rest 42 with 3
    // decimals gives ".042".
    for (int i = decimals; i >= 1; --i) {
      fraction[i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    put(fraction, static_cast<std::size_t>(decimals) + 1);
  }
  return *this;
}

RecordText& RecordText::errorOf(int error) {
  // EACCES gives "(Permission denied)"; a value that neither table knows gives "(error N)".
  if (const char* known = errorText(error)) return text("(").text(known).text(")");
  return text("(error ").signedNumber(error).text(")");
}

int RecordText::finish() {
  // Once a write has failed, error_ stays set and later text is dropped; used_ is cleared either
  // way, so the buffer starts empty.
  if (error_ == 0 && used_ > 0) error_ = writeAll(fd_, buffer_, used_, sink_);
  used_ = 0;
  return error_;
}

void RecordText::put(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    // A full buffer is written out before more is copied; if that write fails, the loop ends at
    // its next test.
    if (used_ == sizeof buffer_) finish();
    const std::size_t room = sizeof buffer_ - used_;
    const std::size_t part = size < room ? size : room;
    std::memcpy(buffer_ + used_, data, part);
    used_ += part;
    data += part;
    size -= part;
  }
}

}  // namespace board::sim
