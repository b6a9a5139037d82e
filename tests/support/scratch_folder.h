// A fixture for tests of code that writes files: a fresh folder for each test,
// removed after it, and standard error captured meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "stderr_capture.h"

namespace test_support {

// The bytes of the file at path ("" where there is none).
inline std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file at path hold text.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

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
