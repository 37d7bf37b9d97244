#pragma once

#include "core/study/StudyDesign.h"

#include <QString>

#include <cstdio>
#include <vector>

// The verbs of boundary-lab study, each a file of this folder: each parses its command line
// (argv[1] is the verb) and calls core/study, and returns the exit status as the program's
// other commands do.
namespace bl::commands::study {

int Init(int argc, char* argv[]);            // InitVerb.cpp
int Check(int argc, char* argv[]);           // TableVerbs.cpp
int Status(int argc, char* argv[]);          // TableVerbs.cpp
int RunParticipant(int argc, char* argv[]);  // RunVerb.cpp
int Simulate(int argc, char* argv[]);        // SimulateVerb.cpp
int Report(int argc, char* argv[]);          // ReportVerb.cpp
int ExportWeb(int argc, char* argv[]);       // WebVerbs.cpp
int Import(int argc, char* argv[]);          // WebVerbs.cpp
int Serve(int argc, char* argv[]);           // ServeVerb.cpp

// The built web package: beside the program (a build's bin/web), or installed with its data.
QString WebPackageFolder();  // WebVerbs.cpp

// DIR/participants.csv, read and checked, and held against what every participant who has
// run ran (CheckTableAgainstRuns); every finding printed to `stream`; `errors` tells how many
// were errors.
std::vector<StudyParticipant> ReadStudyTable(const QString& folder, FILE* stream, int* errors);

}  // namespace bl::commands::study
