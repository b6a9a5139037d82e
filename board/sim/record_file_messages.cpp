// What a record says on standard error when it is refused or fails: the same
// words on every platform.
#include <cerrno>

#include "record_file.h"
#include "record_text.h"

namespace board::sim {
namespace {

// The descriptor of standard error, which every message here is written to through RecordText.
constexpr int STANDARD_ERROR = 2;

// Starts each message as "Board <what>: ", e.g. "Board trace: ".
RecordText& said(RecordText& out, const char* what) {
  return out.text("Board ").text(what).text(": ");
}

}  // namespace

// For a failed open with an errno value: the record stays closed, so the run goes on without it.
void RecordFile::refuse(int error) {
  RecordText out(STANDARD_ERROR, Sink::console);
  said(out, what_).text("cannot write ").text(named_).text(" ").errorOf(error);
  out.text("; running without a ").text(what_).text(".\n");
  out.finish();
}

void RecordFile::refuseBecause(const char* why) {
  RecordText out(STANDARD_ERROR, Sink::console);
  said(out, what_).text("cannot write ").text(named_).text(" (").text(why).text(")");
  out.text("; running without a ").text(what_).text(".\n");
  out.finish();
}

// otherRecord is the other record's what_, e.g. "Board plot: cannot write out.txt (the board trace
// goes there); running without a plot."
void RecordFile::refuseShared(const char* otherRecord) {
  RecordText out(STANDARD_ERROR, Sink::console);
  said(out, what_).text("cannot write ").text(named_).text(" (the board ").text(otherRecord);
  out.text(" goes there); running without a ").text(what_).text(".\n");
  out.finish();
}

// atStart false means the target was found held open only at completion, so the finished record
// was never placed.
void RecordFile::refuseHeldOpen(bool atStart) {
  RecordText out(STANDARD_ERROR, Sink::console);
  said(out, what_).text("cannot write ").text(named_).text(" (this program has it open); ");
  if (atStart) {
    out.text("running without a ").text(what_).text(".\n");
  } else {
    out.text("no ").text(what_).text(" was written.\n");
  }
  out.finish();
}

// Only the first failure is kept and said; later calls return at once, so repeated failing writes
// print one message.
void RecordFile::fail(int error) {
  if (error_ != 0) return;
  error_ = error;
  RecordText out(STANDARD_ERROR, Sink::console);
  said(out, what_).text("writing ").text(named_).text(" failed ");
  // A write gives up waiting only once an ending signal has come.
  if (error == EAGAIN) {
    out.text("(its reader was not reading when a signal ended the run)");
  } else {
    out.errorOf(error);
  }
  // The ending follows how far the record got: once placed, the target already has the new data; a
  // replacing record leaves the old target untouched; a direct one keeps what was written.
  if (placed_) {
    out.text("; ").text(named_).text(" may not survive a power cut.\n");
  } else if (replacing_) {
    out.text("; ").text(named_).text(" is left as it was.\n");
  } else {
    out.text("; the ").text(what_).text(" is incomplete.\n");
  }
  out.finish();
}

}  // namespace board::sim
