#pragma once

#include "app/command_line.h"

namespace korvel {

// Runs korvel as the options say and returns the process exit status: 0 after a normal end,
// 1 when the run could not start (no display, no server), 2 for a bad script.
int runKorvel(const AppOptions& options);

}  // namespace korvel
