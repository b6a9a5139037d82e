// Standard error captured into an unlinked temporary file, shared with
// descriptor 2 so that one offset serves both.
#include "stderr_capture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <fcntl.h>
#include <unistd.h>

namespace test_support {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char name[] = "/tmp/stderr_capture.XXXXXX";
  file_ = mkstemp(name);
  if (file_ < 0) throw std::runtime_error("no file to capture standard error in");
  unlink(name);
  saved_ = dup(2);
  dup2(file_, 2);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  close(file_);
}

std::string StderrCapture::take() {
  std::fflush(stderr);
  std::string text;
  lseek(file_, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = read(file_, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  // Emptied, and written again from its start.
  if (ftruncate(file_, 0) != 0) throw std::runtime_error("cannot empty the captured text");
  lseek(file_, 0, SEEK_SET);
  return text;
}

}  // namespace test_support
