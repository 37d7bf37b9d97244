#pragma once

#include "core/study/StudyDesign.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace bl {

// The window in which the experimenter picks who runs now: the participant's id (prefilled
// with the next who may run in the session shown, and offered anew when the session changes
// until an id is typed or set), the session number (up to the design's), the experimenter's
// name, and the chosen participant's condition and partner, or why they may not run now (then
// Run is off), and the screen on which their trials will open.
class ParticipantWindow : public QDialog {
    Q_OBJECT

  public:
    ParticipantWindow(QString studyFolder, std::vector<StudyParticipant> participants, bool rerun,
                      QWidget* parent = nullptr);

    QLineEdit* idEdit() const { return id_; }
    QSpinBox* sessionBox() const { return session_; }
    QLineEdit* experimenterEdit() const { return experimenter_; }
    QLabel* conditionLabel() const { return condition_; }
    QLabel* trialScreenLabel() const { return trialScreen_; }
    // Where the participant's trials will open ("subject: 1024 x 768 at 1280, 0").
    void SetTrialScreen(const QString& description);
    QPushButton* runButton() const { return run_; }

    QString chosenId() const;
    int session() const;
    QString experimenter() const;

  private:
    void Update();
    void OfferNextToRun();

    QString studyFolder_;
    std::vector<StudyParticipant> participants_;
    bool rerun_;
    bool offering_ = false;  // the id is being set to the offer, not chosen
    bool idChosen_ = false;  // typed or set from outside: a new session keeps it
    QLineEdit* id_;
    QSpinBox* session_;
    QLineEdit* experimenter_;
    QLabel* condition_;
    QLabel* trialScreen_;
    QPushButton* run_;
};

}  // namespace bl
