#pragma once

#include <QString>

#include <functional>

class QScreen;
class QWidget;

namespace bl {

inline constexpr const char* kApplicationTitle = "Boundary Lab";

// The modal message box with one OK button and no icon, titled with the application title
// and centred on `screen`.
void ShowMessageBox(const QString& text, QScreen* screen);

// The Open dialog: title "Open", every file listed; an empty result means cancelled.
QString AskScriptFileName(QWidget* parent);

// The screen with index `wanted` (from 0) or with that name; nullptr if there is none.
QScreen* ScreenByIndexOrName(const QString& wanted);

// Test seams: a handler answers in place of the dialog. An empty function restores it.
void SetMessageBoxHandler(std::function<void(const QString&)> handler);
void SetOpenDialogHandler(std::function<QString()> handler);

}  // namespace bl
