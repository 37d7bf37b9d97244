#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QScreen;
class QWidget;

namespace bl {

inline constexpr const char* kApplicationTitle = "Boundary Lab";

// The modal dialogs of a run. The start screen asks through this interface, so that tests
// and simulated runs answer in place of a person.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The modal message box with one OK button and no icon, titled with the application title
    // and centred on `screen`.
    virtual void ShowMessage(const QString& text, QScreen* screen) = 0;
    // The Open dialog: title "Open", every file listed, opening in `startFolder`; an empty
    // result means cancelled.
    virtual QString AskScriptFileName(QWidget* parent, const QString& startFolder) = 0;
    // The check at Start found errors: one window lists every finding (`lines`, one
    // "FILE:LINE: error: ..." each) under `summary`, with one button, "Back". No trial starts.
    virtual void ShowStartErrors(const QString& summary, const QStringList& lines,
                                 QWidget* parent) = 0;
    // The check at Start found warnings only: the same window with "Start anyway" and
    // "Back". True for Start anyway.
    virtual bool AskStartDespiteWarnings(const QString& summary, const QStringList& lines,
                                         QWidget* parent) = 0;
};

// The dialogs of the window system.
class SystemDialogs : public Dialogs {
  public:
    void ShowMessage(const QString& text, QScreen* screen) override;
    QString AskScriptFileName(QWidget* parent, const QString& startFolder) override;
    void ShowStartErrors(const QString& summary, const QStringList& lines,
                         QWidget* parent) override;
    bool AskStartDespiteWarnings(const QString& summary, const QStringList& lines,
                                 QWidget* parent) override;
};

inline constexpr const char* kStartAnywayCaption = "Start anyway";
inline constexpr const char* kBackCaption = "Back";

// The window of the check's findings at Start: the summary, then every finding as plain
// text in a scrollable box, and the buttons "Back" (and, for warnings only, "Start anyway").
// Accepted means Start anyway.
QDialog* MakeFindingsWindow(const QString& summary, const QStringList& lines, bool canStart,
                            QWidget* parent);

// The screen with index `wanted` (from 0) or with that name; nullptr if there is none.
QScreen* ScreenByIndexOrName(const QString& wanted);
// The names of the screens there are, in order, for a message of a screen not found:
// "S0, S1".
QString ScreenNames();

// The screen the experimenter sees while `trialScreen` (nullptr: the primary one) shows the
// trials: with two or more screens the primary one unless it is the trial screen, else the
// first other; nullptr with one screen.
QScreen* ExperimenterScreenFor(QScreen* trialScreen);

// The screen a study names for its subject (study init --subject-screen): kNotPrimaryScreen is
// the first screen that is not the primary one (or the primary one when it is the only one);
// else ScreenByIndexOrName.
inline constexpr const char* kNotPrimaryScreen = "not-primary";
QScreen* SubjectScreenNamed(const QString& wanted);
// A screen as the experimenter is told of it: "S1: 1280 x 1024 at 1280, 0".
QString ScreenDescription(const QScreen* screen);

// Centres `window` on `screen` (nothing when it is nullptr).
void CentreOn(QWidget& window, QScreen* screen);

}  // namespace bl
