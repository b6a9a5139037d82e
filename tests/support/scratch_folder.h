// A fixture for tests of code that writes files: a fresh folder for each test,
// removed after it, and standard error captured meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "stderr_capture.h"

namespace test_support {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `name` in the folder.
  std::filesystem::path path(const char* name) const { return dir_ / name; }
  // What was said on standard error since the test began or the last call.
  std::string saidText() { return stderr_->take(); }

  std::filesystem::path dir_;

 private:
  std::optional<StderrCapture> stderr_;
};

}  // namespace test_support
