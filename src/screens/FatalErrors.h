#pragma once

#include <QApplication>
#include <QString>

#include <functional>

class QMessageBox;

namespace bl {

class RuntimeError;

// The application object of a run: a run-time error raised in any event handler ends the
// program there, once (EndWithRunTimeError), rather than in a try block in every handler.
class RunApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Exit statuses of the program; a run ended by a signal exits with 128 + its number.
inline constexpr int kExitRunTimeError = 1;
inline constexpr int kExitAbortedByExperimenter = 3;
inline constexpr int kExitSignalBase = 128;

// Why a run ended before its last trial did.
enum class EarlyEnd { RunTimeError, Experimenter, Signal, Message };

// Called once when the program ends early, after every open log is closed and on the disk and
// before any error window: the start screen brings its run record up to date there and, for
// the experimenter's abort, shows its summary. `report` is the line that goes to stderr.
// Empty: none.
void SetEarlyEndObserver(std::function<void(EarlyEnd, const QString& report, int status)> observer);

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
