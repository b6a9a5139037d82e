// The simulated board's call trace: one line per board operation and per wait,
// in call order ("open 0", "set N", "clear N", "wait MS"), gathered in a buffer
// of whole lines and written to its record a buffer at a time. The lines a run
// repeats are copied as ready-made text, and a run of pulses as a block: a
// trace of millions of lines must cost little more than writing the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../output_wiring.h"
#include "record_file.h"
#include "trace_text.h"

namespace board::sim {

// Its opening and finishing read as PlotWriter's on purpose: the board keeps
// every record alike.
class TraceWriter {
 public:
  constexpr TraceWriter() = default;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Opens the trace's record (see RecordFile::open); without one nothing is traced.
  void start(const char* path, const RecordFile* const* others, int otherCount);
  const RecordFile& record() const { return record_; }
  // Whether lines are being traced.
  bool on() const { return on_; }

  void open(int32_t cardAddress) {
    if (on_) appendOther("open", cardAddress);
  }
  // set and clear are written out each with its own table, so that each
  // inlines into a copy of a ready-made line.
  void set(int32_t output) {
    if (!on_) return;
    if (output >= 0 && output <= OUTPUT_COUNT) {
      append(SET_LINES[output]);
    } else {
      appendOther("set", output);
    }
  }
  void clear(int32_t output) {
    if (!on_) return;
    if (output >= 0 && output <= OUTPUT_COUNT) {
      append(CLEAR_LINES[output]);
    } else {
      appendOther("clear", output);
    }
  }
  void wait(int32_t ms) {
    if (!on_) return;
    append(waitLine(ms));
  }

  // The lines of up to count step pulses on output 0..8 with waits of ms, as
  // many as the buffer takes after at most one write of it (all of them when
  // nothing is traced); returns how many pulses that was, at least 1 when
  // count is.
  int32_t pulses(int32_t output, int32_t ms, int32_t count);

  // Writes out the whole lines gathered so far and completes the record (see
  // RecordFile::complete). Async-signal-safe.
  bool finish();

 private:
  // A new file takes the trace in large writes; a target written directly (a
  // pipe, a terminal) gets its lines sooner, and a stretch waits on a slow
  // reader for a smaller part (ending_signals.h).
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;
  static constexpr std::size_t DIRECT_SIZE = std::size_t{1} << 16;

  void append(const TraceText& line) {
    if (size_ - used_ < sizeof line.text) [[unlikely]]
      flush();
    std::memcpy(buffer_ + used_, line.text, sizeof line.text);
    used_ += line.length;
  }
  // Hands the buffer to the record; a failure there ends the tracing.
  void flush();
  // The rare lines, formatted when they come.
  void appendOther(const char* verb, int32_t value);
  // A run waits the same delay again and again: its line is made once.
  const TraceText& waitLine(int32_t ms) {
    if (ms != waitMs_ || waitLine_.length == 0) [[unlikely]]
      makeWaitLine(ms);
    return waitLine_;
  }
  void makeWaitLine(int32_t ms);

  RecordFile record_{"trace"};
  bool on_ = false;
  int32_t waitMs_ = 0;
  TraceText waitLine_{};
  std::size_t size_ = BUFFER_SIZE;  // of the buffer, the part filled before a write
  std::size_t used_ = 0;
  char buffer_[BUFFER_SIZE] = {};
};

}  // namespace board::sim
