#pragma once

#include <QString>

namespace bl {

class RuntimeError;

// Exit statuses of the program.
inline constexpr int kExitRunTimeError = 1;
inline constexpr int kExitAbortedByExperimenter = 3;

// Whether a fatal error is also shown in an error window (it always goes to stderr).
void SetErrorWindowEnabled(bool enabled);

// True once a fatal error is being reported: the first one ends the program, and any raised
// while its window shows is dropped.
bool EndingAfterError();

// The text of a run-time error's report: "Run-time error 53: File not found: ...".
QString FatalReport(const RuntimeError& error);

// Ends the program after a run-time error: every open trial log is closed with all its
// lines, the report goes to stderr and, unless disabled, to an error window.
[[noreturn]] void EndWithRunTimeError(const RuntimeError& error);
[[noreturn]] void EndWithUnexpectedError(const QString& what);

// Ctrl+Shift+Q on a trial screen: the trial's log is closed as it stands and the run ends.
[[noreturn]] void EndRunByExperimenter();

}  // namespace bl
