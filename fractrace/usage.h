// fractrace's name and the text of fractrace --help.
#pragma once

#include "command_line.h"

namespace fractrace {

extern const process::About ABOUT;

}  // namespace fractrace
