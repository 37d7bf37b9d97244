/*
 * Takes an experiment from a script path to its finished logs. Start checks the script, creates
 * the run record and the status window, and hands this object to RunExperiment. RunTrial shows a
 * trial in its own modal window and collects its log paths, which the status text, the replay
 * check and the closing report use. A run that completes goes through EndProgram, while one cut
 * short reaches OnEarlyEnd through the early-end observer; both enter the ending in the record. A
 * null ExperimenterScreen means there is only one screen to work with, and several methods branch
 * on that.
 */
#include "screens/StartScreen.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/common/StartupTimes.h"
#include "core/logs/TimingReport.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/trial/FilePaths.h"
#include "core/trial/Layout.h"
#include "screens/Dialogs.h"
#include "screens/ExperimenterWindow.h"
#include "screens/FatalErrors.h"
#include "screens/StimulusPicture.h"
#include "screens/TrialWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace bl {

StartScreen::StartScreen(TrialEnvironment environment, QScreen* trialScreen, Dialogs* dialogs)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
      env_(std::move(environment)),
      trialScreen_(trialScreen),
      dialogs_(dialogs != nullptr ? dialogs : &systemDialogs_) {
    // The environment points at this object's own inputs_, the same one given to RunExperiment and
    // AppendTimingRow, so copies of env_ must not outlive the start screen.
    env_.inputs = &inputs_;
    setWindowTitle(QStringLiteral("Subject Testing"));
    setFixedSize(TwipsToPixels(5220), TwipsToPixels(1935));

    pathLabel_ = new QLabel(QStringLiteral("File Path"), this);
    pathLabel_->setGeometry(TwipsRect(120, 120, 855, 255));
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathEdit_->setGeometry(TwipsRect(120, 480, 4935, 285));
    openButton_ = new QPushButton(QStringLiteral("Open"), this);
    openButton_->setGeometry(TwipsRect(3000, 960, 735, 495));
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    startButton_->setGeometry(TwipsRect(3840, 960, 1215, 495));
    // The one way to end a run early, where the experimenter sees it before the run.
    abortKeyLabel_ = new QLabel(QLatin1String(kAbortKeyText), this);
    abortKeyLabel_->setGeometry(TwipsRect(120, 1560, 4935, 255));
    QFont small = abortKeyLabel_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    abortKeyLabel_->setFont(small);

    connect(openButton_, &QPushButton::clicked, this, &StartScreen::OpenClicked);
    connect(startButton_, &QPushButton::clicked, this, &StartScreen::StartClicked);
    // The timer is only set up here; RunTrial starts it for the length of a trial, so the status
    // text is renewed twice a second.
    statusTimer_.setInterval(500);
    connect(&statusTimer_, &QTimer::timeout, this, [this] { UpdateStatus(); });
}

StartScreen::~StartScreen() {
    // The observer set in Start captures this, so it must be gone before the object is.
    SetEarlyEndObserver({});
}

QScreen* StartScreen::TrialScreen() const {
    return trialScreen_ != nullptr ? trialScreen_ : QGuiApplication::primaryScreen();
}

QScreen* StartScreen::ExperimenterScreen() const {
    return ExperimenterScreenFor(trialScreen_);
}

void StartScreen::PlaceOnExperimenterScreen() {
    QScreen* screen = ExperimenterScreen();
    // A window whose centre is already on that screen is left where it is, so a place chosen by
    // hand is kept.
    if (screen == nullptr || screen->geometry().contains(frameGeometry().center())) {
        return;
    }
    CentreOn(*this, screen);
}

void StartScreen::OpenClicked() {
    // The folder of the script in the path box, else the folder the last script came from.
    QSettings settings;
    const QFileInfo typed(pathEdit_->text());
    const QString startFolder = !pathEdit_->text().isEmpty() && typed.absoluteDir().exists()
                                    ? typed.absolutePath()
                                    : settings.value(QStringLiteral("open/lastFolder")).toString();
    const QString path = dialogs_->AskScriptFileName(this, startFolder);
    // An empty path means no file was chosen, and then both the box and the remembered folder stay
    // as they were.
    if (!path.isEmpty()) {
        pathEdit_->setText(path);
        settings.setValue(QStringLiteral("open/lastFolder"), QFileInfo(path).absolutePath());
    }
}

void StartScreen::StartClicked() {
    Start(false);
}

namespace {

// Runs the event loop until `window` is exposed (the window manager has mapped it) or `ms` have
// passed.
void WaitUntilExposed(QWindow* window, int ms) {
    struct ExposeWatch : QObject {
        QWindow* window = nullptr;
        QEventLoop loop;
        bool eventFilter(QObject*, QEvent* event) override {
            // An expose event also arrives when a window becomes hidden, so the event alone does
            // not prove that it is on screen.
            if (event->type() == QEvent::Expose && window->isExposed()) {
                loop.quit();
            }
            // Returning false passes the event on, so the window still handles its own expose.
            return false;
        }
    } watch;
    watch.window = window;
    window->installEventFilter(&watch);
    // The loop is the timer's receiver: if exposure comes first, the loop is destroyed on return
    // and the pending shot is dropped with it.
    QTimer::singleShot(ms, &watch.loop, &QEventLoop::quit);
    watch.loop.exec();
    window->removeEventFilter(&watch);
}

}  // namespace

void StartScreen::StartFromCommandLine() {
    // With two screens the start screen is on the experimenter's screen before the run's
    // windows open (the status window takes its place there once the run starts): a window
    // manager that had not mapped it yet when the first trial window came left it unmapped
    // (seen with openbox). With one screen it goes out of sight for the run anyway.
    QWindow* window = windowHandle();
    // The wait is capped at two seconds and its outcome is not looked at, so a window that is
    // never mapped delays the run but does not prevent it.
    if (ExperimenterScreen() != nullptr && window != nullptr && isVisible() &&
        !window->isExposed()) {
        WaitUntilExposed(window, 2000);
    }
    Start(true);
}

void StartScreen::Start(bool fromCommandLine) {
    MarkStartup("start screen up");
    const QString script = pathEdit_->text();
    // Called ahead of the check, the timing file test and the record, all of which read env_.
    if (homeRule_) {
        homeRule_(env_, script);
    }
    // Leaving here has not yet touched the state of a run, so Start can simply be pressed again.
    if (!PassesCheck(script, fromCommandLine)) {
        return;
    }
    MarkStartup("checked");
    // Start can be used more than once on the same window. Paths left in written_ would make
    // CheckReplayWrittenByThisRun take an earlier run's logs for this one's.
    written_.clear();
    kept_.clear();
    timingFile_.clear();
    // Tested before the first trial, so a problem with the timing file stops the run while no
    // subject data exists yet.
    if (const QString problem = TimingFileProblem(script, env_.experimentFolder, env_.LogFolder());
        !problem.isEmpty()) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError, problem);
    }
    record_ = std::make_unique<RunRecord>(script, env_.experimentFolder, env_.LogFolder());
    // Makes WriteRecord announce the new record's path once more, on its first successful write.
    recordWritten_ = false;
    std::vector<RunRecord::Screen> screens;
    QScreen* experimenter = ExperimenterScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(
            {screen->name(), screen->geometry(), screen == TrialScreen(), screen == experimenter});
    }
    record_->SetScreens(std::move(screens));
    if (simulation_) {
        record_->SetSimulation(*simulation_);
    }
    // Made even with one screen, where it stays hidden during the trials, because ShowSummary
    // needs it at the end.
    status_ = std::make_unique<ExperimenterWindow>();
    if (experimenter != nullptr) {
        status_->PlaceOn(experimenter);
        status_->show();
    }
    // Set only once record_ and status_ exist, since OnEarlyEnd works on both.
    SetEarlyEndObserver([this](EarlyEnd cause, const QString& report, int status) {
        OnEarlyEnd(static_cast<int>(cause), report, status);
    });
    RunExperiment(script, *this, &inputs_);
}

// Decides whether the run may start. Without findings it may. From the command line, warnings are
// reported and the run goes on, while errors end the program. From the button, errors refuse the
// start and warnings are put to the experimenter.
bool StartScreen::PassesCheck(const QString& script, bool fromCommandLine) {
    Findings findings;
    if (script.trimmed().isEmpty()) {
        findings.Error(QStringLiteral("(the path box)"), 0,
                       QStringLiteral("no experiment script is given: type its path, or press "
                                      "Open to choose it."));
    } else {
        const CheckOptions options{env_.experimentFolder, env_.format, PictureDecodeProblem,
                                   env_.pictureFolder};
        std::optional<Findings> advance =
            checkInAdvance_ ? checkInAdvance_->Take(script, options) : std::nullopt;
        // An advance check serves one start only: the script may be edited before the next press,
        // so that one checks it afresh.
        checkInAdvance_.reset();
        findings = advance ? std::move(*advance) : CheckExperiment(script, options);
    }
    if (findings.all().empty()) {
        return true;
    }
    QStringList lines;
    for (const Finding& finding : findings.all()) {
        lines << Printable(finding.Text());
    }
    const int errors = findings.errors();
    const int warnings = findings.warnings();
    if (fromCommandLine) {
        for (const QString& line : lines) {
            Report(line);
        }
        // Warnings alone do not hold up a command-line start, where nobody may be present to
        // answer a question.
        if (errors == 0) {
            return true;
        }
        const QString summary =
            QStringLiteral(
                "the experiment script %1 was not started: the check found %2 "
                "error(s) and %3 warning(s); no trial was started and no log opened.")
                .arg(script, QString::number(errors), QString::number(warnings));
        if (ErrorWindowEnabled()) {
            dialogs_->ShowStartErrors(summary, lines, this);
        }
        EndWithMessage(summary, kExitRunTimeError);
    }
    if (errors > 0) {
        dialogs_->ShowStartErrors(
            QStringLiteral("The experiment script cannot start: the check found %1 error(s) and "
                           "%2 warning(s). No trial was started and no log opened. Mend them "
                           "and press Start again.")
                .arg(QString::number(errors), QString::number(warnings)),
            lines, this);
        pathEdit_->setFocus();
        return false;
    }
    // Reached only from the button and with no errors, so the experimenter's answer is the result.
    return dialogs_->AskStartDespiteWarnings(
        QStringLiteral("The check of the experiment script found %1 warning(s). Start anyway, "
                       "or go back and mend them?")
            .arg(QString::number(warnings)),
        lines, this);
}

void StartScreen::MoveStartScreenAway() {
    // Kept for RestoreStartScreen, which moves the window back only if movedAway_ was set.
    placeBeforeRun_ = pos();
    movedAway_ = false;
    if (QScreen* experimenter = ExperimenterScreen()) {
        // Two screens: the start screen waits in the experimenter's sight, below the status
        // window, never on the subject's screen.
        const QRect area = experimenter->availableGeometry();
        // Puts the window 20 pixels in from the lower left corner. On an area 1080 high starting
        // at 0, bottom() is 1079, so a frame 160 high gets its top at 899.
        move(area.left() + 20, area.bottom() - frameGeometry().height() - 20);
        movedAway_ = true;
        // Its Open and Start do nothing while the run goes on: the status window, beside
        // it, is the experimenter's window now.
        if (status_ && status_->isVisible()) {
            hide();
            // Remembered so that RestoreStartScreen shows the window again only if it was hidden
            // here.
            hiddenForRun_ = true;
        }
        return;
    }
    movedAway_ = true;
    QScreen* own = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect area = own->geometry();
    // With one screen the window's corner goes just past the lower right: on 1920 by 1080 at 0, 0
    // it moves to 1920, 1080, where no part of it shows.
    move(area.x() + area.width(), area.y() + area.height());
}

void StartScreen::RestoreStartScreen() {
    if (movedAway_) {
        move(placeBeforeRun_);
    }
    if (hiddenForRun_) {
        hiddenForRun_ = false;
        show();
    }
}

void StartScreen::RunTrial(const TrialParameters& parameters, int number, int count) {
    const QString trial =
        QStringLiteral("trial %1 of %2 (%3)")
            .arg(QString::number(number), QString::number(count),
                 parameters.IsActive() ? QStringLiteral("active") : QStringLiteral("passive"));
    const QString log = env_.LogPath(parameters.logFile);
    if (!parameters.IsActive()) {
        // Done before the record hears of the trial, so a replay that fails leaves no trial
        // entered as started.
        CheckReplayWrittenByThisRun(parameters, number);
    }
    MarkStartup("trial starts");
    Report(QStringLiteral("%1 starts; its log is %2").arg(trial, log));
    if (record_) {
        record_->SetTrialCount(count);
        // Only a passive trial has a replay file; an active one is recorded with an empty path.
        record_->TrialStarted(
            number, parameters, log,
            parameters.IsActive() ? QString() : env_.ReplayPath(parameters.replayFile));
    }
    // Each trial gets a new window; it is gone once its modal loop has returned.
    {
        const auto window =
            std::make_unique<TrialWindow>(parameters.kind(), env_, trialScreen_, this);
        MarkStartup("trial window made");
        window->Open(parameters);
        MarkStartup("trial opened");
        if (record_) {
            record_->TrialLogOpened(window->backupPath());
            // Written before the modal loop, so the record on disk already names this trial while
            // it is running.
            WriteRecord();
        }
        MarkStartup("run record written");
        currentTrial_ = window.get();
        // currentTrial_ is a bare pointer to a window this block owns. The guard is declared after
        // the window and so runs before its destruction, which also covers an exception out of
        // RunModal.
        const auto noLongerCurrent = qScopeGuard([this] { currentTrial_ = nullptr; });
        // Shows the new trial at once instead of after the timer's first 500 ms.
        UpdateStatus();
        if (status_ && status_->isVisible()) {
            statusTimer_.start();
        }
        window->RunModal(trialObserver_);
        statusTimer_.stop();
        // Cleared before the UpdateStatus below, so the final text comes from the record and not
        // from live progress.
        currentTrial_ = nullptr;
        // An empty path means the trial has no log, and it must not appear among the files
        // written.
        if (!window->logPath().isEmpty()) {
            written_ << window->logPath();
        }
        if (!window->backupPath().isEmpty()) {
            kept_ << window->backupPath();
        }
        const QString how = QLatin1String(TrialEndText(window->trialEnd()));
        // Comes before the last UpdateStatus, so the timing file is already in the list of files
        // shown there.
        ReportTiming(*window, parameters);
        if (record_) {
            record_->TrialLogOpened(window->backupPath());  // a passive log opens at Start
            record_->TrialEnded(how, QLatin1String(TrialEndKey(window->trialEnd())));
            WriteRecord();
        }
        UpdateStatus();
        Report(QStringLiteral("%1 ended: %2; its log is %3")
                   .arg(trial, how,
                        window->logPath().isEmpty() ? QStringLiteral("not written")
                                                    : window->logPath()));
    }
}

void StartScreen::CheckReplayWrittenByThisRun(const TrialParameters& parameters, int number) {
    const QString replay = env_.ReplayPath(parameters.replayFile);
    // Paths are compared with SamePlace, not as text, since one file can be spelled in more than
    // one way.
    if (std::none_of(written_.begin(), written_.end(),
                     [&](const QString& written) { return SamePlace(replay, written); })) {
        return;  // checked with the script before the run
    }
    // An earlier trial of this run wrote it: checked now, before the passive trial, with the
    // check's own rules.
    const Findings findings = CheckReplayOfRun(
        record_ ? record_->script() : pathEdit_->text(), parameters, replay,
        CheckOptions{env_.experimentFolder, env_.format, PictureDecodeProblem, env_.pictureFolder});
    QStringList lines;
    for (const Finding& finding : findings.all()) {
        Report(finding.Text());
        // Warnings are reported and let through; only errors are gathered, and a single one stops
        // the run.
        if (finding.severity == Finding::Severity::Error) {
            lines << finding.Text();
        }
    }
    if (!lines.isEmpty()) {
        throw RuntimeErrorOf(
            ErrorKind::PathFileAccessError,
            QStringLiteral("trial %1 replays %2, which an earlier trial of this run "
                           "wrote, and it cannot be replayed: %3")
                .arg(QString::number(number), replay, lines.join(u' ')));
    }
}

void StartScreen::ShowMessage(const QString& text) {
    dialogs_->ShowMessage(text, trialScreen_);
}

void StartScreen::ShowNoTrials(const QString& text) {
    // No trial ran: there is no run to record.
    SetEarlyEndObserver({});
    // With the record gone, WriteRecord, UpdateStatus and OnEarlyEnd all return early.
    record_.reset();
    status_.reset();
    if (!ErrorWindowEnabled()) {
        EndWithMessage(QStringLiteral("%1 (%2)").arg(text, pathEdit_->text()), kExitRunTimeError);
    }
    ShowMessage(text);
}

void StartScreen::ReportTiming(const TrialWindow& window, const TrialParameters& parameters) {
    if (window.logPath().isEmpty()) {
        return;  // the trial never started
    }
    const TrialWindow::Timing t = window.timing();
    TimingRow row;
    row.dateTime = QDateTime::currentDateTime().toString(Qt::ISODate);
    row.logFile = window.logPath();
    // The condition is held as bytes in the local 8-bit encoding and is decoded here for the row.
    row.condition = QString::fromLocal8Bit(parameters.condition);
    row.ticks = t.ticks;
    row.elapsedMs = window.elapsedMs();
    row.longestTickGapMs = t.longestTickGapMs;
    row.wheelEvents = t.wheelEvents;
    row.picturesShown = t.picturesShown;
    row.medianShowMs = t.medianShowMs;
    row.maxShowMs = t.maxShowMs;
    Report(row.Summary());
    // A row that cannot be added is reported and the run continues, as the trial's own log does
    // not depend on it. timingFile_ is set only on success, so FilesWritten does not list a file
    // this run failed to write.
    if (const QString problem = AppendTimingRow(env_.LogFolder(), row, &inputs_);
        !problem.isEmpty()) {
        Report(QStringLiteral("the timing row could not be added to %1/timing.csv: %2")
                   .arg(env_.LogFolder(), problem));
    } else {
        timingFile_ = env_.LogFolder() + QStringLiteral("/timing.csv");
    }
}

void StartScreen::Report(const QString& line) {
    std::fprintf(stderr, "Boundary Lab: %s\n", Printable(line).toLocal8Bit().constData());
    // Flushed line by line, so a message is out even if the program ends abruptly right after it.
    std::fflush(stderr);
}

QStringList StartScreen::FilesWritten() const {
    QStringList files = written_;
    if (!timingFile_.isEmpty()) {
        files << timingFile_;
    }
    return files;
}

void StartScreen::WriteRecord() {
    if (!record_) {
        return;
    }
    // A failed write is reported but does not stop the run; the next call tries again. The
    // observer hears only of writes that succeeded.
    if (const QString problem = record_->Write(); !problem.isEmpty()) {
        Report(QStringLiteral("the run record %1 could not be written: %2")
                   .arg(record_->path(), problem));
        return;
    }
    // The record is rewritten several times in a run, but its path is announced just once.
    if (!recordWritten_) {
        recordWritten_ = true;
        Report(QStringLiteral("the run record is %1").arg(record_->path()));
    }
    if (recordObserver_) {
        recordObserver_(*record_);
    }
}

void StartScreen::UpdateStatus(bool evenHidden) {
    // A status window nobody sees (one screen: it is shown with the summary at the end) is
    // not laid out anew at every trial: its text is set when it is shown.
    if (!status_ || !record_ || (!evenHidden && !status_->isVisible())) {
        return;
    }
    // Stays empty between trials, and the text then rests on the record alone.
    std::optional<TrialProgress> live;
    if (currentTrial_ != nullptr) {
        live = currentTrial_->progress();
    }
    const QString text = RunStatusText(*record_, live, FilesWritten(), env_.format);
    status_->SetText(runHeading_.isEmpty() ? text : runHeading_ + QLatin1Char('\n') + text);
}

void StartScreen::OnEarlyEnd(int cause, const QString& report, int status) {
    // Stopped first, so no tick asks a trial for its progress while the run is being wound up.
    statusTimer_.stop();
    if (!record_) {
        return;
    }
    if (currentTrial_ != nullptr) {
        // The window is still there: the error was raised in its own event loop.
        record_->TrialLogOpened(currentTrial_->backupPath());
        // Takes over what RunTrial does after RunModal returns, so the log of the interrupted
        // trial still appears among the files written.
        if (!currentTrial_->logPath().isEmpty()) {
            written_ << currentTrial_->logPath();
        }
        currentTrial_ = nullptr;
    }
    RunEnd how = RunEnd::ByMessage;
    switch (static_cast<EarlyEnd>(cause)) {
        case EarlyEnd::Experimenter:
            how = RunEnd::ByExperimenter;
            break;
        case EarlyEnd::Signal:
            how = RunEnd::BySignal;
            break;
        case EarlyEnd::RunTimeError:
            how = RunEnd::ByRunTimeError;
            break;
        case EarlyEnd::Message:
            how = RunEnd::ByMessage;
            break;
    }
    // The ending is recorded and written before any summary is shown, so it is on disk however
    // long the summary stays open.
    record_->RunEnded(how, report, status);
    WriteRecord();
    UpdateStatus(true);
    // Only a stop by the experimenter waits for a reader; after the other causes the method
    // returns at once.
    if (static_cast<EarlyEnd>(cause) == EarlyEnd::Experimenter && ErrorWindowEnabled() &&
        !endHandler_) {
        // The experimenter stopped the run: the summary stays until they have read it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != status_.get()) {
                widget->hide();
            }
        }
        ShowSummary();
        QEventLoop untilClosed;
        connect(status_.get(), &ExperimenterWindow::closed, &untilClosed, &QEventLoop::quit);
        // Blocks in a nested loop until the status window closes, which also holds back whatever
        // the caller does next.
        untilClosed.exec();
    }
}

void StartScreen::ShowClosingScreen() {
    if (ExperimenterScreen() == nullptr) {
        return;  // one screen: the experimenter's summary is on it
    }
    // The subject's screen after the last trial: a plain page, not the desktop.
    closing_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    closing_->setObjectName(QStringLiteral("closingScreen"));
    closing_->setWindowTitle(QLatin1String(kApplicationTitle));
    auto* layout = new QVBoxLayout(closing_.get());
    auto* thanks =
        new QLabel(QStringLiteral("Thank you. Please wait for the experimenter."), closing_.get());
    thanks->setAlignment(Qt::AlignCenter);
    QFont font = thanks->font();
    font.setPointSizeF(font.pointSizeF() * 2.0);
    thanks->setFont(font);
    layout->addWidget(thanks);
    QScreen* screen = TrialScreen();
    closing_->setScreen(screen);
    // Screen geometry is in desktop coordinates, so this both places the page on the trial screen
    // and makes it fill that screen.
    closing_->setGeometry(screen->geometry());
    closing_->show();
    // The experimenter's windows stay in front on their own screen.
    if (status_) {
        status_->raise();
    }
}

// Needs status_ to exist. OnEarlyEnd comes here only with a record, which Start creates together
// with the status window, and EndProgram tests for it.
void StartScreen::ShowSummary() {
    // Forced, because the window may still be hidden here and would otherwise come up with old
    // text.
    UpdateStatus(true);
    status_->SetRunEnded();
    QScreen* screen = ExperimenterScreen();
    // With one screen the summary goes where the trials were shown.
    status_->PlaceOn(screen != nullptr ? screen : TrialScreen());
    status_->show();
    status_->raise();
    status_->activateWindow();
}

void StartScreen::EndProgram() {
    // Removed first, so nothing done while ending can reach OnEarlyEnd and record a completed run
    // as cut short.
    SetEarlyEndObserver({});
    const QStringList files = FilesWritten();
    if (record_) {
        record_->RunEnded(RunEnd::Complete, QStringLiteral("the run is complete"), 0);
        WriteRecord();
    }
    Report(QStringLiteral("the run is complete. Files written: %1.%2%3")
               .arg(files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", ")),
                    kept_.isEmpty() ? QString()
                                    : QStringLiteral(" Earlier logs kept: %1.")
                                          .arg(kept_.join(QStringLiteral(", "))),
                    record_ ? QStringLiteral(" The run record is %1.").arg(record_->path())
                            : QString()));
    // An installed handler takes over from here: no closing page or summary is shown, and the
    // program is not ended by this method.
    if (endHandler_) {
        UpdateStatus(true);
        endHandler_();
        return;
    }
    ShowClosingScreen();
    if (ErrorWindowEnabled() && status_) {
        // The summary stays until the experimenter closes it; then the program ends.
        hide();
        ShowSummary();
        // Returning leaves the event loop running, so closing the summary is what ends the
        // program.
        connect(status_.get(), &ExperimenterWindow::closed, qApp, &QCoreApplication::quit);
        return;
    }
    // Nobody is there to close the summary: the program ends with the run. exit, not quit:
    // quit first asks every window to close, and gives up when one refuses, as the status
    // window does while it thinks the run goes on.
    if (status_) {
        status_->SetRunEnded();
    }
    close();
    QCoreApplication::exit(0);
}

}  // namespace bl
