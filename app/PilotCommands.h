#pragma once

namespace bl {

// The subcommands of boundary-lab that prepare and pilot an experiment. Each parses its own
// command line (argv[1] is the subcommand's name) and returns the exit status: 0 no errors,
// 1 errors found, 2 a bad command line.
int RunCheck(int argc, char* argv[]);
int RunSimulate(int argc, char* argv[]);
int RunMakeReplay(int argc, char* argv[]);
int RunYoke(int argc, char* argv[]);
int RunInit(int argc, char* argv[]);
int RunReport(int argc, char* argv[]);

}  // namespace bl
