// Where the running program's own file is, as the platform tells it.
#pragma once

#include <filesystem>

namespace process {

// The absolute path of the running program's file; empty where the platform
// does not say. Never throws.
std::filesystem::path executablePath();

}  // namespace process
