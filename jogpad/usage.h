// jogpad's name and the text of jogpad --help.
#pragma once

#include "command_line.h"

namespace jogpad {

extern const process::About ABOUT;

}  // namespace jogpad
