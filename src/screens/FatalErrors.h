#pragma once

#include <QString>

class QMessageBox;

namespace bl {

class RuntimeError;

// Exit statuses of the program; a run ended by a signal exits with 128 + its number.
inline constexpr int kExitRunTimeError = 1;
inline constexpr int kExitAbortedByExperimenter = 3;
inline constexpr int kExitSignalBase = 128;

// Whether a fatal error is also shown in an error window (it always goes to stderr).
void SetErrorWindowEnabled(bool enabled);
bool ErrorWindowEnabled();

// True once a fatal error is being reported: the first one ends the program, and any raised
// while its window shows is dropped.
bool EndingAfterError();

// The text of a run-time error's report: "Run-time error 53: File not found: ...".
QString FatalReport(const RuntimeError& error);

// The error window for a report. Its text is shown as plain text, whatever a script put in it.
QMessageBox* MakeErrorWindow(const QString& report);

// Ends the program after a run-time error: every open trial log is closed with all its
// lines, the report goes to stderr and, unless disabled, to an error window.
[[noreturn]] void EndWithRunTimeError(const RuntimeError& error);
[[noreturn]] void EndWithUnexpectedError(const QString& what);
// Closes every open log, puts `message` on stderr and exits with `status`; no window.
[[noreturn]] void EndWithMessage(const QString& message, int status);

// Ctrl+Shift+Q on a trial window: the trial's log is closed as it stands and the run ends.
[[noreturn]] void EndRunByExperimenter();

// SIGTERM, SIGINT and SIGHUP end the run as Ctrl+Shift+Q does: the open log is closed as it
// stands and put on the disk, one line on stderr names the signal and the log, and the exit
// status is 128 + the signal number. The handler itself only writes the number to a pipe;
// the rest runs in the event loop. Call once, after the application object exists.
void EndRunOnTerminationSignals();

// The stderr line and exit status for signal `number` (what the pipe's reader runs).
[[noreturn]] void EndRunBySignal(int number);

}  // namespace bl
