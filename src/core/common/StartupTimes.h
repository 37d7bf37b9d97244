#pragma once

namespace bl {

// The program's start-up by stage, for the benchmark: with BL_STARTUP_TIMES set in the
// environment, the first call for each stage puts "boundary-lab: startup STAGE at MS ms" on
// stderr, MS counted from the first call of all (the start of main); later calls for a stage
// (the next trial's window) print nothing. Without it, nothing is printed.
void MarkStartup(const char* stage);

}  // namespace bl
