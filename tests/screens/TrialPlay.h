#pragma once

#include "kernel/trial/TrialView.h"
#include "screens/Dialogs.h"
#include "screens/TrialWindow.h"

#include "FileSupport.h"
#include "ScreenSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <functional>
#include <vector>

// A subject at a trial window, for the screen tests: clicks, wheel notches and whole trials.
namespace bl::test {

inline QStringList Lines(const QString& path) {
    return ReadLogLines(path);
}

// Replaces every number in the lines by N, for lines whose times cannot be known.
inline QStringList Shape(QStringList lines) {
    static const QRegularExpression number(QStringLiteral("(?<= )-?\\d+(\\.\\d+)?"));
    for (QString& line : lines) {
        line.replace(number, QStringLiteral("N"));
    }
    return lines;
}

inline void Click(TrialWindow& window, Control control) {
    QPushButton* button = window.Button(control);
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->text()));
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void WheelOverPicture(TrialWindow& window, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
        SendWheel(&window, CentreOf(window.Picture()), notches > 0 ? 120 : -120);
    }
}

// The subject of an active trial with one query per block: a query after `queryNotches`,
// then the estimate `notches` from 0, set and submitted, for each block.
inline void PlayActive(TrialWindow& window, const std::vector<int>& estimates) {
    for (int notches : estimates) {
        WheelOverPicture(window, 2);
        Click(window, Control::Hatch);
        Click(window, Control::Continue);
        WheelOverPicture(window, notches);
        Click(window, Control::SetBoundary);
        Click(window, Control::Submit);
    }
}

// The subject of a passive trial: Continue after each replayed answer, an estimate of
// `notches` at each replayed boundary, until the trial ends.
inline void PlayPassive(TrialWindow& window, const std::vector<int>& estimates) {
    Click(window, Control::Start);
    std::size_t next = 0;
    while (!window.finished()) {
        QTRY_VERIFY_WITH_TIMEOUT(window.finished() ||
                                     window.Button(Control::Continue)->isEnabled() ||
                                     window.controller().wheelEnabled(),
                                 10000);
        if (window.finished()) {
            break;
        }
        if (window.controller().wheelEnabled()) {
            QVERIFY(next < estimates.size());
            WheelOverPicture(window, estimates[next++]);
            Click(window, Control::SetBoundary);
            Click(window, Control::Submit);
        } else {
            Click(window, Control::Continue);
        }
    }
}

// Dialogs that a test answers: messages are recorded (and `onMessage` runs), the Open dialog
// returns `fileName`.
class FakeDialogs : public Dialogs {
  public:
    void ShowMessage(const QString& text, QScreen*) override {
        messages << text;
        if (onMessage) {
            onMessage(text);
        }
    }
    QString AskScriptFileName(QWidget*, const QString& startFolder) override {
        startFolders << startFolder;
        return fileName;
    }

    void ShowStartErrors(const QString& summary, const QStringList& lines, QWidget*) override {
        startErrors << summary;
        findings = lines;
    }
    bool AskStartDespiteWarnings(const QString& summary, const QStringList& lines,
                                 QWidget*) override {
        startWarnings << summary;
        findings = lines;
        return startAnyway;
    }

    QStringList messages;
    QStringList startErrors;    // the summaries of the errors windows at Start
    QStringList startWarnings;  // the summaries of the warnings windows at Start
    QStringList findings;       // the lines of the last of them
    bool startAnyway = true;    // the answer to the warnings window
    std::function<void(const QString&)> onMessage;
    QString fileName;
    QStringList startFolders;
};

}  // namespace bl::test
