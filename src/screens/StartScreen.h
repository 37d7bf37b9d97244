#pragma once

#include "core/experiment/Runner.h"
#include "core/trial/TrialEnvironment.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;

namespace bl {

// The start screen "Subject Testing": the script path, Open and Start. Start runs the whole
// experiment, launching each trial screen modally.
class StartScreen : public QWidget, public RunnerHost {
    Q_OBJECT

  public:
    // `trialScreen` is the screen on which the trial screens and messages open.
    StartScreen(TrialEnvironment environment, QScreen* trialScreen);

    QLineEdit* pathEdit() const { return pathEdit_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* startButton() const { return startButton_; }

    void OpenClicked();
    void StartClicked();

    // Test seam: replaces the end of the program after the last trial.
    void SetEndProgramHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }

    void MoveStartScreenAway() override;
    void RestoreStartScreen() override;
    void ShowTrialScreen(bool active) override;
    void ShowMessage(const QString& text) override;
    // Without an error window nobody is there to read a message box: the text goes to stderr
    // and the program ends with status 1.
    void ShowNoTrials(const QString& text) override;
    void EndProgram() override;

  private:
    TrialEnvironment env_;
    QScreen* trialScreen_;
    QLabel* pathLabel_;
    QLineEdit* pathEdit_;
    QPushButton* openButton_;
    QPushButton* startButton_;
    QPoint placeBeforeRun_;
    std::function<void()> endHandler_;
};

}  // namespace bl
