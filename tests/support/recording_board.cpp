// The recording board backend used by the in-process tests.
#include "recording_board.h"

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "board_outputs.h"
#include "trace_line.h"

namespace recording_board {
namespace {

// A function-local static, so the log exists on first use from any caller.
std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}

// The call as its trace line, without the line's end.
std::string callText(const char* verb, int32_t value) {
  char line[board::TRACE_LINE_MAX];
  const char* end = board::formatTraceLine(line, verb, value);
  // formatTraceLine returns a pointer just past what it wrote, and end - 1 drops the final
  // character, the line's end.
  return std::string(line, static_cast<std::size_t>(end - 1 - line));
}

void record(const char* verb, int32_t value) { log().push_back(callText(verb, value)); }

ssize_t recordText(void*, const char* text, size_t size) {
  auto& entries = log();
  // One printf may arrive in several writes; keep one entry per run of text.
  if (entries.empty() || entries.back().rfind("out ", 0) != 0) entries.push_back("out ");
  entries.back().append(text, size);
  // Reporting every byte as taken keeps stdio from retrying or failing the write.
  return static_cast<ssize_t>(size);
}

}  // namespace

std::FILE* console() {
  static std::FILE* stream = [] {
    std::FILE* f =
        fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, recordText, nullptr, nullptr});
    // Unbuffered, so each printf reaches recordText at once and lands in order between the board
    // calls made around it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
  }();
  return stream;
}

const std::vector<std::string>& calls() { return log(); }
void reset() { log().clear(); }

// For example, pulses(3, 2, 5) gives eight entries, "set 3", "wait 5", "clear 3", "wait 5" twice
// over. They are built by callText, so they compare equal to what is recorded.
std::vector<std::string> pulses(int output, int count, int ms) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(callText("set", output));
    out.push_back(callText("wait", ms));
    out.push_back(callText("clear", output));
    out.push_back(callText("wait", ms));
  }
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace recording_board

namespace board {

// Each board operation is only appended to the log as its trace line.
void openBoard(int32_t cardAddress) { recording_board::record("open", cardAddress); }
void setOutput(int32_t output) { recording_board::record("set", output); }
void clearOutput(int32_t output) { recording_board::record("clear", output); }
void wait(int32_t ms) { recording_board::record("wait", ms); }

}  // namespace board
