// A read stream that fails after its text, on the C library's custom streams.
#include "failing_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>

namespace test_support {
namespace {

// The stream's cookie: the text, how much of it has been read, and the errno to report once it is
// used up. It is owned by the stream and freed by closeSource on fclose.
struct Source {
  std::string text;
  std::size_t at;
  int error;
};

ssize_t readSource(void* cookie, char* buffer, std::size_t size) {
  auto* source = static_cast<Source*>(cookie);
  // Once all the text is out, every read sets errno and returns -1, so stdio reports an error
  // rather than the end of the input, which a return of 0 would mean.
  if (source->at == source->text.size()) {
    errno = source->error;
    return -1;
  }
  // For example, with 10 bytes of text, 8 already read and a 4096-byte buffer, 2 bytes are copied.
  const std::size_t n = std::min(size, source->text.size() - source->at);
  std::memcpy(buffer, source->text.data() + source->at, n);
  source->at += n;
  return static_cast<ssize_t>(n);
}

int closeSource(void* cookie) {
  delete static_cast<Source*>(cookie);
  return 0;
}

}  // namespace

std::FILE* openFailingStream(std::string text, int error) {
  auto* source = new Source{std::move(text), 0, error};
  std::FILE* stream = fopencookie(source, "r", {readSource, nullptr, nullptr, closeSource});
  // No stream means no fclose, so the source would otherwise never be freed.
  if (stream == nullptr) delete source;
  return stream;
}

}  // namespace test_support
