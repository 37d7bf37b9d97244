// A run that the experimenter ends with Ctrl+Shift+Q, as a program of its own (the abort ends
// the process): aborted-run-helper HOME SCRIPT. The subject turns the wheel and asks once,
// then the chord is pressed on the trial window. ProgramTest reads what it left on disk.

#include "screens/FatalErrors.h"
#include "screens/StartScreen.h"

#include "TrialPlay.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    bl::RunApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: aborted-run-helper HOME SCRIPT\n", stderr);
        return 2;
    }
    bl::SetErrorWindowEnabled(false);
    bl::test::FakeDialogs dialogs;
    bl::StartScreen welcome(
        bl::TrialEnvironment{
            QString::fromLocal8Bit(argv[1]), bl::NumberFormat::English(), nullptr, {}, {}, {}},
        nullptr, &dialogs);
    welcome.SetTrialWindowObserver([](bl::TrialWindow& window) {
        bl::test::WheelOverPicture(window, 2);
        bl::test::Click(window, bl::Control::Hatch);
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) {
            std::fputs("the trial window did not become active\n", stderr);
        }
        QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
        std::fputs("the abort chord did not end the run\n", stderr);
        std::_Exit(4);
    });
    welcome.pathEdit()->setText(QString::fromLocal8Bit(argv[2]));
    welcome.show();
    QTimer::singleShot(0, &welcome, &bl::StartScreen::StartFromCommandLine);
    return QApplication::exec();
}
