// Opening, writing out and completing the simulated board's call trace.
#include "trace_writer.h"

namespace board::sim {

void TraceWriter::start(const char* path, const RecordFile* const* others, int otherCount) {
  // Tracing runs only while the record is writable; a direct target gets the smaller buffer, so
  // its lines come out sooner.
  record_.open(path, others, otherCount);
  on_ = record_.writable();
  if (record_.direct()) size_ = DIRECT_SIZE;
}

void TraceWriter::flush() {
  record_.write(buffer_, used_);
  used_ = 0;
  // A failed write turns tracing off for the rest of the run.
  on_ = record_.writable();
}

void TraceWriter::appendOther(const char* verb, int32_t value) { append(traceText(verb, value)); }

void TraceWriter::makeWaitLine(int32_t ms) {
  waitLine_ = traceText("wait", ms);
  waitMs_ = ms;
}

int32_t TraceWriter::pulses(int32_t output, int32_t ms, int32_t count) {
  // Returning all of count when tracing is off lets the caller's loop end at once.
  if (!on_ || count <= 0) return count;
  const TraceText& waitText = waitLine(ms);
  const TraceText* lines[] = {&SET_LINES[output], &waitText, &CLEAR_LINES[output], &waitText};
  std::size_t unit = 0;
  for (const TraceText* line : lines) unit += line->length;
  // One flush leaves room for at least one pulse, so booked is 1 or more unless the flush failed.
  if (size_ - used_ < unit) {
    flush();
    if (!on_) return count;
  }
  const auto fit = static_cast<int32_t>((size_ - used_) / unit);
  const int32_t booked = count < fit ? count : fit;
  // One pulse's lines, then the text so far copied after itself until the run is there.
  char* const run = buffer_ + used_;
  char* end = run;
  for (const TraceText* line : lines) {
    std::memcpy(end, line->text, line->length);
    end += line->length;
  }
  const std::size_t size = unit * static_cast<std::size_t>(booked);
  // Each copy doubles the text from its start and never overlaps: with output 3 and ms 5 a pulse
  // is 28 bytes, then 56, then 112, until size.
  for (std::size_t done = unit; done < size;) {
    const std::size_t part = done < size - done ? done : size - done;
    std::memcpy(run + done, run, part);
    done += part;
  }
  used_ += size;
  return booked;
}

bool TraceWriter::finish() {
  // Only whole lines are buffered, so the record ends on a full line; clearing on_ stops later
  // calls from tracing.
  if (on_ && used_ > 0) flush();
  on_ = false;
  return record_.complete();
}

}  // namespace board::sim
