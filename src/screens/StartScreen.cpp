#include "screens/StartScreen.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/logs/TimingReport.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/trial/FilePaths.h"
#include "core/trial/Layout.h"
#include "screens/ActiveTrialWindow.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/PassiveTrialWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <memory>

namespace bl {

StartScreen::StartScreen(TrialEnvironment environment, QScreen* trialScreen, Dialogs* dialogs)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
      env_(std::move(environment)),
      trialScreen_(trialScreen),
      dialogs_(dialogs != nullptr ? dialogs : &systemDialogs_) {
    setWindowTitle(QStringLiteral("Subject Testing"));
    setFixedSize(TwipsToPixels(5220), TwipsToPixels(1635));

    pathLabel_ = new QLabel(QStringLiteral("File Path"), this);
    pathLabel_->setGeometry(TwipsRect(120, 120, 855, 255));
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathEdit_->setGeometry(TwipsRect(120, 480, 4935, 285));
    openButton_ = new QPushButton(QStringLiteral("Open"), this);
    openButton_->setGeometry(TwipsRect(3000, 960, 735, 495));
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    startButton_->setGeometry(TwipsRect(3840, 960, 1215, 495));

    connect(openButton_, &QPushButton::clicked, this, &StartScreen::OpenClicked);
    connect(startButton_, &QPushButton::clicked, this, &StartScreen::StartClicked);
}

void StartScreen::OpenClicked() {
    // The folder of the script in the path box, else the folder the last script came from.
    QSettings settings;
    const QFileInfo typed(pathEdit_->text());
    const QString startFolder = !pathEdit_->text().isEmpty() && typed.absoluteDir().exists()
                                    ? typed.absolutePath()
                                    : settings.value(QStringLiteral("open/lastFolder")).toString();
    const QString path = dialogs_->AskScriptFileName(this, startFolder);
    if (!path.isEmpty()) {
        pathEdit_->setText(path);
        settings.setValue(QStringLiteral("open/lastFolder"), QFileInfo(path).absolutePath());
    }
}

void StartScreen::StartClicked() {
    if (homeRule_) {
        homeRule_(env_, pathEdit_->text());
    }
    written_.clear();
    kept_.clear();
    timingFile_.clear();
    if (const QString problem =
            TimingFileProblem(pathEdit_->text(), env_.experimentFolder, env_.LogFolder());
        !problem.isEmpty()) {
        throw RuntimeError(ErrorKind::PathFileAccessError, problem);
    }
    RunExperiment(pathEdit_->text(), *this);
}

void StartScreen::MoveStartScreenAway() {
    placeBeforeRun_ = pos();
    QScreen* own = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect area = own->geometry();
    move(area.x() + area.width(), area.y() + area.height());
}

void StartScreen::RestoreStartScreen() {
    move(placeBeforeRun_);
}

void StartScreen::RunTrial(const TrialParameters& parameters, int number, int count) {
    const QString trial =
        QStringLiteral("trial %1 of %2 (%3)")
            .arg(QString::number(number), QString::number(count),
                 parameters.IsActive() ? QStringLiteral("active") : QStringLiteral("passive"));
    Report(QStringLiteral("%1 starts; its log is %2").arg(trial, env_.LogPath(parameters.logFile)));
    // Each trial gets a new window; it is gone once its modal loop has returned.
    const auto run = [&](auto window) {
        window->Open(parameters);
        window->RunModal(trialObserver_);
        if (!window->logPath().isEmpty()) {
            written_ << window->logPath();
        }
        if (!window->backupPath().isEmpty()) {
            kept_ << window->backupPath();
        }
        const QString how = TrialEndText(window->trialEnd());
        ReportTiming(*window, parameters);
        Report(QStringLiteral("%1 ended: %2; its log is %3")
                   .arg(trial, how,
                        window->logPath().isEmpty() ? QStringLiteral("not written")
                                                    : window->logPath()));
    };
    if (parameters.IsActive()) {
        run(std::make_unique<ActiveTrialWindow>(env_, trialScreen_, this));
    } else {
        run(std::make_unique<PassiveTrialWindow>(env_, trialScreen_, this));
    }
}

void StartScreen::ShowMessage(const QString& text) {
    dialogs_->ShowMessage(text, trialScreen_);
}

void StartScreen::ShowNoTrials(const QString& text) {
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
    row.condition = QString::fromLocal8Bit(parameters.condition);
    row.ticks = t.ticks;
    row.elapsedMs = window.elapsedMs();
    row.longestTickGapMs = t.longestTickGapMs;
    row.wheelEvents = t.wheelEvents;
    row.picturesShown = t.picturesShown;
    row.medianShowMs = t.medianShowMs;
    row.maxShowMs = t.maxShowMs;
    Report(row.Summary());
    if (const QString problem = AppendTimingRow(env_.LogFolder(), row); !problem.isEmpty()) {
        Report(QStringLiteral("the timing row could not be added to %1/timing.csv: %2")
                   .arg(env_.LogFolder(), problem));
    } else {
        timingFile_ = env_.LogFolder() + QStringLiteral("/timing.csv");
    }
}

void StartScreen::Report(const QString& line) {
    std::fprintf(stderr, "Boundary Lab: %s\n", Printable(line).toLocal8Bit().constData());
    std::fflush(stderr);
}

void StartScreen::EndProgram() {
    QStringList files = written_;
    if (!timingFile_.isEmpty()) {
        files << timingFile_;
    }
    Report(QStringLiteral("the run is complete. Files written: %1.%2")
               .arg(files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", ")),
                    kept_.isEmpty() ? QString()
                                    : QStringLiteral(" Earlier logs kept: %1.")
                                          .arg(kept_.join(QStringLiteral(", ")))));
    if (endHandler_) {
        endHandler_();
        return;
    }
    close();
    QApplication::quit();
}

}  // namespace bl
