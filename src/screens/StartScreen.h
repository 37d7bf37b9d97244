#pragma once

#include "core/experiment/RunRecord.h"
#include "core/experiment/Runner.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/trial/TrialEnvironment.h"
#include "screens/Dialogs.h"

#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;

namespace bl {

class ExperimenterWindow;
class TrialWindow;

// The start screen "Subject Testing": the script path, Open and Start. Start first checks the
// script and every file it needs, as `check` does: errors keep the start screen (the path box
// stays as typed, to be mended), warnings ask whether to start anyway. Then it runs the whole
// experiment, launching each trial window modally, keeps the run record (NAME.run.json) beside
// the logs and tells the experimenter how the run goes: in the status window on the screen
// that is not the trial screen when there are two, and in a summary window at the end.
class StartScreen : public QWidget, public RunnerHost {
    Q_OBJECT

  public:
    // `trialScreen` is the screen on which the trial windows and messages open; `dialogs`
    // answers the message boxes and the Open dialog (nullptr: the system's dialogs).
    StartScreen(TrialEnvironment environment, QScreen* trialScreen, Dialogs* dialogs = nullptr);
    ~StartScreen() override;

    QLineEdit* pathEdit() const { return pathEdit_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* startButton() const { return startButton_; }

    QLabel* abortKeyLabel() const { return abortKeyLabel_; }

    void OpenClicked();
    // Start pressed: errors found before the run keep the start screen, warnings ask.
    void StartClicked();
    // --start: the findings go to stderr; warnings let the run go on, errors end the program
    // with status 1 before any log is opened.
    void StartFromCommandLine();

    // A simulated run: its record says so, with the seed and the learner.
    void SetSimulation(const RunRecord::Simulation& simulation) { simulation_ = simulation; }
    // The run's record and the experimenter's status window, once a run has started.
    const RunRecord* runRecord() const { return record_.get(); }
    ExperimenterWindow* experimenterWindow() const { return status_.get(); }
    // The screen the experimenter sees: with two or more screens the first that is not the
    // trial screen (the primary one if it is not), else nullptr.
    QScreen* ExperimenterScreen() const;
    // Puts the start screen on the experimenter's screen, when there is one.
    void PlaceOnExperimenterScreen();

    // Replaces the end of the program after the last trial (tests, simulated runs).
    void SetEndProgramHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }
    // A check of the script begun while the program started (with --start): the first Start
    // of that script takes its findings instead of checking again.
    void SetCheckInAdvance(std::unique_ptr<CheckInAdvance> check) {
        checkInAdvance_ = std::move(check);
    }
    // Sets the run's folders from the script about to run (the experiment folder rule).
    void SetHomeRule(std::function<void(TrialEnvironment&, const QString& script)> rule) {
        homeRule_ = std::move(rule);
    }
    // Called each time the run record has been written (a study keeps its session record
    // up to date with it).
    void SetRunRecordObserver(std::function<void(const RunRecord&)> observer) {
        recordObserver_ = std::move(observer);
    }
    // The first lines of the status window: who runs the session ("Participant P001
    // (active), session 2, experimenter AB"), for a study's run.
    void SetRunHeading(const QString& heading) { runHeading_ = heading; }
    // The window on the subject's screen after the last trial (two screens), until the
    // summary is closed or the program ends.
    QWidget* closingScreen() const { return closing_.get(); }
    // Called with each trial window once its modal loop runs (tests, simulated runs).
    void SetTrialWindowObserver(std::function<void(TrialWindow&)> observer) {
        trialObserver_ = std::move(observer);
    }

    void MoveStartScreenAway() override;
    void RestoreStartScreen() override;
    void RunTrial(const TrialParameters& parameters, int number, int count) override;
    void ShowMessage(const QString& text) override;
    // Without an error window nobody is there to read a message box: the text goes to stderr
    // and the program ends with status 1.
    void ShowNoTrials(const QString& text) override;
    void EndProgram() override;

  private:
    static void Report(const QString& line);
    void Start(bool fromCommandLine);
    // The check before the run; true when the run may start.
    bool PassesCheck(const QString& script, bool fromCommandLine);
    void ReportTiming(const TrialWindow& window, const TrialParameters& parameters);
    QScreen* TrialScreen() const;
    QStringList FilesWritten() const;
    void WriteRecord();
    void UpdateStatus(bool evenHidden = false);
    void OnEarlyEnd(int cause, const QString& report, int status);
    void ShowSummary();
    void ShowClosingScreen();
    // A passive trial's replay that an earlier trial of this run wrote is checked before the
    // trial starts; a problem ends the run (a run-time error) before the trial opens a log.
    void CheckReplayWrittenByThisRun(const TrialParameters& parameters, int number);

    // The run's protected inputs (its script, a replay while it plays), which env_ hands its
    // trials.
    ProtectedInputs inputs_;
    TrialEnvironment env_;
    QScreen* trialScreen_;
    QLabel* pathLabel_;
    QLineEdit* pathEdit_;
    QPushButton* openButton_;
    QPushButton* startButton_;
    QLabel* abortKeyLabel_;
    QPoint placeBeforeRun_;
    bool movedAway_ = false;
    bool hiddenForRun_ = false;
    QString runHeading_;
    std::unique_ptr<QWidget> closing_;
    std::function<void()> endHandler_;
    std::function<void(TrialWindow&)> trialObserver_;
    std::function<void(const RunRecord&)> recordObserver_;
    std::function<void(TrialEnvironment&, const QString&)> homeRule_;
    std::unique_ptr<CheckInAdvance> checkInAdvance_;
    QStringList written_;  // the logs of this run, and the earlier logs kept aside
    QStringList kept_;
    QString timingFile_;  // timing.csv, once a row is in it
    SystemDialogs systemDialogs_;
    Dialogs* dialogs_;
    std::optional<RunRecord::Simulation> simulation_;
    std::unique_ptr<RunRecord> record_;
    bool recordWritten_ = false;
    std::unique_ptr<ExperimenterWindow> status_;
    QTimer statusTimer_;
    TrialWindow* currentTrial_ = nullptr;  // the trial under way, while its window runs
};

}  // namespace bl
