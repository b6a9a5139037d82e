// The scratch folder of a test, made by mkdtemp in the temporary folder.
#include "scratch_folder.h"

#include <stdlib.h>

namespace test_support {

void ScratchFolder::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "scratch.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  stderr_.emplace();
}

void ScratchFolder::TearDown() {
  stderr_.reset();
  std::filesystem::remove_all(dir_);
}

}  // namespace test_support
