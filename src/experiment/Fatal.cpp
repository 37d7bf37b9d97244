#include "experiment/Fatal.h"

#include "experiment/Dialogs.h"
#include "logs/LogWriter.h"
#include "trial/RuntimeError.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace bl {

namespace {

bool errorWindowEnabled = true;
bool ending = false;

[[noreturn]] void End(const QString& report, int status, bool window) {
    ending = true;
    LogWriter::CloseAll();
    std::fprintf(stderr, "Boundary Lab: %s\n", report.toLocal8Bit().constData());
    std::fflush(stderr);
    if (window && errorWindowEnabled) {
        // The error window is the one window left; the trial screens' timers may still tick
        // while it shows, and what they raise then is dropped (EndingAfterError).
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->hide();
        }
        QMessageBox::critical(nullptr, QLatin1String(kApplicationTitle), report);
    }
    // The logs are closed and every line of them is on disk: nothing is left to unwind, and
    // the nested event loops of the run must not run on.
    std::_Exit(status);
}

}  // namespace

void SetErrorWindowEnabled(bool enabled) {
    errorWindowEnabled = enabled;
}

bool EndingAfterError() {
    return ending;
}

QString FatalReport(const RuntimeError& error) {
    return QStringLiteral("Run-time error %1: %2").arg(error.code()).arg(error.message());
}

void EndWithRunTimeError(const RuntimeError& error) {
    End(FatalReport(error), kExitRunTimeError, true);
}

void EndWithUnexpectedError(const QString& what) {
    End(QStringLiteral("Unexpected error: %1").arg(what), kExitRunTimeError, true);
}

void EndRunByExperimenter() {
    End(QStringLiteral("the run was ended by the experimenter (Ctrl+Shift+Q); the current "
                       "trial's log is closed as it stood, without an \"end\" line."),
        kExitAbortedByExperimenter, false);
}

}  // namespace bl
