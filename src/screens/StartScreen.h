#pragma once

#include "core/experiment/Runner.h"
#include "core/trial/TrialEnvironment.h"
#include "screens/Dialogs.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;

namespace bl {

class TrialWindow;

// The start screen "Subject Testing": the script path, Open and Start. Start runs the whole
// experiment, launching each trial window modally.
class StartScreen : public QWidget, public RunnerHost {
    Q_OBJECT

  public:
    // `trialScreen` is the screen on which the trial windows and messages open; `dialogs`
    // answers the message boxes and the Open dialog (nullptr: the system's dialogs).
    StartScreen(TrialEnvironment environment, QScreen* trialScreen, Dialogs* dialogs = nullptr);

    QLineEdit* pathEdit() const { return pathEdit_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* startButton() const { return startButton_; }

    void OpenClicked();
    void StartClicked();

    // Replaces the end of the program after the last trial (tests, simulated runs).
    void SetEndProgramHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }
    // Sets the run's folders from the script about to run (the experiment folder rule).
    void SetHomeRule(std::function<void(TrialEnvironment&, const QString& script)> rule) {
        homeRule_ = std::move(rule);
    }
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
    void ReportTiming(const TrialWindow& window, const TrialParameters& parameters);

    TrialEnvironment env_;
    QScreen* trialScreen_;
    QLabel* pathLabel_;
    QLineEdit* pathEdit_;
    QPushButton* openButton_;
    QPushButton* startButton_;
    QPoint placeBeforeRun_;
    std::function<void()> endHandler_;
    std::function<void(TrialWindow&)> trialObserver_;
    std::function<void(TrialEnvironment&, const QString&)> homeRule_;
    QStringList written_;  // the logs of this run, and the earlier logs kept aside
    QStringList kept_;
    QString timingFile_;  // timing.csv, once a row is in it
    SystemDialogs systemDialogs_;
    Dialogs* dialogs_;
};

}  // namespace bl
