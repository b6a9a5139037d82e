// Opening, writing out and completing the simulated board's call trace.
#include "trace_writer.h"

namespace board::sim {

void TraceWriter::start(const char* path, const RecordFile* const* others, int otherCount) {
  record_.open(path, others, otherCount);
  on_ = record_.writable();
}

void TraceWriter::flush() {
  record_.write(buffer_, used_);
  used_ = 0;
  on_ = record_.writable();
}

void TraceWriter::appendOther(const char* verb, int32_t value) { append(traceText(verb, value)); }

void TraceWriter::makeWaitLine(int32_t ms) {
  waitLine_ = traceText("wait", ms);
  waitMs_ = ms;
}

bool TraceWriter::finish() {
  if (on_ && used_ > 0) flush();
  on_ = false;
  return record_.complete();
}

}  // namespace board::sim
