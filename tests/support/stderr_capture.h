// Standard error captured for a test, without the test framework's internals:
// while a StderrCapture lives, what is written to descriptor 2 (through stdio
// or write(2)) goes to a file of its own.
#pragma once

#include <string>

namespace test_support {

class StderrCapture {
 public:
  // Starts capturing.
  StderrCapture();
  // Gives descriptor 2 back.
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // The bytes written since the capture began or since the last take().
  std::string take();

 private:
  int saved_;  // descriptor 2 as it was
  int file_;   // where descriptor 2 goes meanwhile
};

}  // namespace test_support
