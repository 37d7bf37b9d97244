#pragma once

namespace bl {

// The program's start-up by stage, for the benchmark: with BL_STARTUP_TIMES set in the
// environment, each call puts "boundary-lab: startup STAGE at MS ms" on stderr, MS counted
// from the first call (the start of main). Without it, nothing is printed.
void MarkStartup(const char* stage);

}  // namespace bl
