/*
 * Ends the program early, in one fixed order, whatever the reason. Each EndWith or EndRun function
 * builds a report and an exit status and passes them to End, which closes the logs, writes to
 * stderr, calls the observer, may show an error window and exits without returning. Exceptions get
 * there through RunApplication::notify, and termination signals through a socket pair read in the
 * event loop. The file-level flags and observer are shared by these paths and must be set before
 * an end begins.
 */
#include "screens/FatalErrors.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/logs/LogWriter.h"
#include "screens/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

bool errorWindowEnabled = true;
bool ending = false;
std::function<void(EarlyEnd, const QString&, int)> earlyEndObserver;

void Report(const QString& report) {
    std::fprintf(stderr, "Boundary Lab: %s\n", Printable(report).toLocal8Bit().constData());
    // std::_Exit need not flush stdio, so the line is pushed out here.
    std::fflush(stderr);
}

[[noreturn]] void End(EarlyEnd cause, const QString& report, int status, bool window) {
    // Set before anything else: the observer and the error window may run event loops, and notify
    // drops exceptions raised there only while this is true.
    ending = true;
    LogWriter::CloseAll();
    LogWriter::WaitForSyncs();
    Report(report);
    // The exchange empties the observer before the call, so an end begun from inside it can't call
    // it a second time.
    if (const auto observer = std::exchange(earlyEndObserver, {})) {
        observer(cause, report, status);
    }
    if (window && errorWindowEnabled) {
        // The error window is the one window left; the trial windows' timers may still tick
        // while it shows, and what they raise then is dropped (EndingAfterError).
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->hide();
        }
        QMessageBox* box = MakeErrorWindow(report);
        box->exec();
    }
    // The logs are closed and every line of them is on disk: nothing is left to unwind, and
    // the nested event loops of the run must not run on.
    std::_Exit(status);
}

QString SignalName(int number) {
    switch (number) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
#ifdef SIGHUP
        case SIGHUP:
            return QStringLiteral("SIGHUP");
#endif
        default:
            return QStringLiteral("signal %1").arg(number);
    }
}

#ifdef Q_OS_UNIX
// The handler writes to [1] and the event loop reads from [0]. -1 means not created yet, which
// EndRunOnTerminationSignals tests.
int signalPipe[2] = {-1, -1};

void WriteSignalNumber(int number) {
    // The signal may interrupt code that is about to read errno, so the handler must leave it as
    // it found it.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // write() is async-signal-safe; a full pipe drops the number, as another one is pending.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}
#endif

}  // namespace

// Neither EndWith call returns, so the handler needs no value after them. An exception not derived
// from std::exception passes through uncaught.
bool RunApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Once the first error is being reported, what the still-ticking trial raises is
        // dropped.
        if (EndingAfterError()) {
            return false;
        }
        if (const auto* runTime = dynamic_cast<const RuntimeError*>(&error)) {
            EndWithRunTimeError(*runTime);
        }
        EndWithUnexpectedError(QString::fromLocal8Bit(error.what()));
    }
}

void SetEarlyEndObserver(std::function<void(EarlyEnd, const QString&, int)> observer) {
    earlyEndObserver = std::move(observer);
}

void SetErrorWindowEnabled(bool enabled) {
    errorWindowEnabled = enabled;
}

bool ErrorWindowEnabled() {
    return errorWindowEnabled;
}

bool EndingAfterError() {
    return ending;
}

QString FatalReport(const RuntimeError& error) {
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message stays as
    // it is.
    return QStringLiteral("Run-time error %1: %2")
        .arg(QString::number(error.code()), MessageOf(error));
}

QMessageBox* MakeErrorWindow(const QString& report) {
    auto* box = new QMessageBox(QMessageBox::Critical, QLatin1String(kApplicationTitle), report,
                                QMessageBox::Ok);
    // The box deletes itself when closed, so it must be on the heap and callers must not touch it
    // after exec().
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    return box;
}

void EndWithRunTimeError(const RuntimeError& error) {
    End(EarlyEnd::RunTimeError, FatalReport(error), kExitRunTimeError, true);
}

void EndWithUnexpectedError(const QString& what) {
    End(EarlyEnd::RunTimeError, QStringLiteral("Unexpected error: %1").arg(what), kExitRunTimeError,
        true);
}

void EndWithMessage(const QString& message, int status) {
    End(EarlyEnd::Message, message, status, false);
}

void EndRunByExperimenter() {
    End(EarlyEnd::Experimenter,
        QStringLiteral("the run was ended by the experimenter (Ctrl+Shift+Q); the current "
                       "trial's log is closed as it stood, without an \"end\" line."),
        kExitAbortedByExperimenter, false);
}

void EndRunBySignal(int number) {
    // Read before End, which closes the logs; afterwards there would be no open paths to name.
    const QStringList logs = LogWriter::OpenPaths();
    const QString what =
        logs.isEmpty() ? QStringLiteral("no trial log was open.")
                       : QStringLiteral(
                             "the trial log %1 is closed as it stood, without an \"end\" line, "
                             "and is on the disk.")
                             .arg(logs.join(QStringLiteral(", ")));
    // SIGTERM, number 15, gives "ended by SIGTERM (signal 15)" and exit status 128 + 15 = 143.
    End(EarlyEnd::Signal,
        QStringLiteral("the run was ended by %1 (signal %2); %3")
            .arg(SignalName(number), QString::number(number), what),
        kExitSignalBase + number, false);
}

void EndRunOnTerminationSignals() {
#ifdef Q_OS_UNIX
    if (signalPipe[0] >= 0) {
        return;
    }
    // Close-on-exec keeps both ends out of programs this one starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("Boundary Lab: signals are not handled");
        return;
    }
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        // One byte is one signal number. EndRunBySignal doesn't return, so a second number waiting
        // behind it is never read.
        if (::read(signalPipe[0], &number, 1) == 1) {
            EndRunBySignal(number);
        }
    });
    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are restarted where possible, rather than failing with
    // EINTR in code that doesn't expect it.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
#endif
}

}  // namespace bl
