#pragma once

#include <QString>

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
};

// The dialogs of the window system.
class SystemDialogs : public Dialogs {
  public:
    void ShowMessage(const QString& text, QScreen* screen) override;
    QString AskScriptFileName(QWidget* parent, const QString& startFolder) override;
};

// The screen with index `wanted` (from 0) or with that name; nullptr if there is none.
QScreen* ScreenByIndexOrName(const QString& wanted);

}  // namespace bl
