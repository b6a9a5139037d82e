// Leaves the reason of a GoogleTest case that skips itself where the test
// run's summary finds it (tests/suite/skip_reasons.cmake): a file named as
// ctest names the case, in the folder SKIP_REASON_DIR names. Linked into every
// test program as an object, so that it installs itself before the tests run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

class SkipReasons : public testing::EmptyTestEventListener {
  // GoogleTest holds its own lock while it reports a part's result, so the
  // reason is kept here and written once the case has ended.
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.skipped()) reason_ += std::string(result.message()) + "\n";
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    const char* folder = std::getenv("SKIP_REASON_DIR");
    if (test.result()->Skipped() && folder != nullptr && *folder != '\0') {
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      const std::string name = std::string(test.test_suite_name()) + "." + test.name();
      std::ofstream(std::filesystem::path(folder) / name) << reason_;
    }
    reason_.clear();
  }

  std::string reason_;
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipReasons);
  return true;
}();

}  // namespace
