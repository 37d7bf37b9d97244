/*
 * Drives a StartScreen as a user would, with FakeDialogs answering in place of real windows and
 * recording what they were asked. The tests share one temporary folder and one environment, both
 * made ready before the first test. Each test builds its own dialogs and screen, fills the path
 * box, presses Open or Start, then reads the recorded summaries, findings and start folders.
 * Errors must stop a run before its first trial, while a warning leaves the choice to the answer
 * in startAnyway. Files stay in the folder from one test or row to the next, so their names must
 * not clash.
 */
#include "core/experiment/Runner.h"
#include "screens/StartScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include "ScriptBuilder.h"
#include "TrialPlay.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bl;
using namespace bl::test;

// The start screen: its path box, Open, and the check before a run.
class StartScreenTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        // Settings of this test only, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        // When a check fails in initTestCase, Qt Test runs none of the tests, so none of them sees
        // a missing folder.
        QVERIFY(dir.isValid());
        WriteTestPictures(dir.path());
        env = TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}};
    }

    void openDialogFillsThePathUnlessCancelled() {
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        welcome.pathEdit()->setText(QStringLiteral("typed by hand.txt"));
        // fileName is still empty here, and an empty name from the Open dialog counts as
        // cancelled.
        welcome.OpenClicked();  // cancelled
        QCOMPARE(welcome.pathEdit()->text(), QStringLiteral("typed by hand.txt"));
        dialogs.fileName = QStringLiteral("/lab/run1.txt");
        welcome.OpenClicked();
        QCOMPARE(welcome.pathEdit()->text(), QStringLiteral("/lab/run1.txt"));
        // The dialog opens where the script in the path box is, else where the last one was.
        const QString script = dir.filePath(QStringLiteral("here.txt"));
        // here.txt is never written: the folder comes from the typed path, whether or not the file
        // exists.
        welcome.pathEdit()->setText(script);
        welcome.OpenClicked();
        QCOMPARE(dialogs.startFolders.last(), dir.path());
        // The Open just before put /lab/run1.txt back in the box. Without clearing it, /lab would
        // come from the box and the fallback to the last folder would go untested.
        welcome.pathEdit()->clear();
        welcome.OpenClicked();
        QCOMPARE(dialogs.startFolders.last(), QStringLiteral("/lab"));
        QCOMPARE(welcome.windowTitle(), QStringLiteral("Subject Testing"));
        QCOMPARE(welcome.size(), QSize(348, 129));
        // The abort key is named under the buttons.
        QCOMPARE(welcome.abortKeyLabel()->text(),
                 QStringLiteral("Ctrl+Shift+Q on the trial screen ends the run."));
        QVERIFY(welcome.abortKeyLabel()->geometry().top() >=
                welcome.startButton()->geometry().bottom());
    }

    // Whatever the check finds wrong, the start screen stays as it was, path box and all: no
    // trial starts, no log and no run record is written, and Start can be pressed again.
    void anErrorFoundAtStartKeepsTheStartScreen_data() {
        // path is relative to the test folder, an empty script means that no file is written, and
        // finding is a part of the text that the check must report.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("finding");
        QTest::newRow("typo in the path")
            << QStringLiteral("s0l.txt") << QByteArray() << QStringLiteral("does not exist");
        QTest::newRow("empty path box")
            << QString() << QByteArray() << QStringLiteral("no experiment script is given");
        // The first trial is there to show that the whole script is checked beforehand: the fault
        // in trial 2 must keep trial 1 from starting too.
        QTest::newRow("missing replay of trial 2")
            << QStringLiteral("missing-replay.txt")
            << Script({Active("\\e1.txt", 1, 0.1f, 1, 1, 1), Passive("\\e2.txt", "\\gone.txt")})
            << QStringLiteral("gone.txt does not exist");
        QTest::newRow("no trials") << QStringLiteral("none.txt") << QByteArray("0\r\n")
                                   << QStringLiteral("lists no trials");
        QTest::newRow("decimal comma")
            << QStringLiteral("comma.txt")
            << QByteArray("1\r\n\r\nActive\r\n\\e3.txt\r\n\r\n1,5\r\n0,1\r\n1\r\n1\r\n0,3\r\n")
            << QStringLiteral("decimal comma");
    }
    void anErrorFoundAtStartKeepsTheStartScreen() {
        QFETCH(QString, path);
        QFETCH(QByteArray, script);
        QFETCH(QString, finding);
        // An empty path must stay empty, since filePath would turn it into the folder itself.
        const QString typed = path.isEmpty() ? QString() : dir.filePath(path);
        if (!script.isEmpty()) {
            WriteFile(typed, script);
        }
        // Listed after the script is written, so that only files added by pressing Start make a
        // difference.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        // Read only once the window is exposed, as showing it may still move it.
        const QPoint place = welcome.pos();
        int trials = 0;
        welcome.SetTrialWindowObserver([&](TrialWindow&) { ++trials; });
        // QFAIL leaves only the lambda, but the test is still recorded as failed.
        welcome.SetEndProgramHandler([] { QFAIL("the run must not end: it never began"); });
        welcome.pathEdit()->setText(typed);
        // A real click also proves that the button is connected; the second press below calls the
        // slot directly.
        QTest::mouseClick(welcome.startButton(), Qt::LeftButton);
        QCOMPARE(dialogs.startErrors.size(), 1);
        QVERIFY2(dialogs.startErrors.first().contains(QStringLiteral("Mend them and press Start "
                                                                     "again")),
                 qPrintable(dialogs.startErrors.first()));
        // The wanted text may stand in any of the lines, so they are searched as one.
        QVERIFY2(dialogs.findings.join(u'\n').contains(finding),
                 qPrintable(dialogs.findings.join(u'\n')));
        QVERIFY2(dialogs.findings.first().contains(QStringLiteral(": error: ")),
                 qPrintable(dialogs.findings.first()));
        QCOMPARE(trials, 0);
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(welcome.isVisible());
        QCOMPARE(welcome.pos(), place);
        QCOMPARE(welcome.pathEdit()->text(), typed);
        QVERIFY(welcome.pathEdit()->isEnabled() && !welcome.pathEdit()->isReadOnly());
        QVERIFY(welcome.runRecord() == nullptr);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        // Start can be pressed again, and checks again.
        welcome.StartClicked();
        QCOMPARE(dialogs.startErrors.size(), 2);
    }

    // A warning asks: Back leaves everything as it was; Start anyway runs (here the warning is
    // an earlier subject's log, which the run then keeps aside).
    void aWarningAtStartAsksWhetherToStartAnyway() {
        const QString script = dir.filePath(QStringLiteral("again.txt"));
        // The trial names the same file as `log` below, and that file's existence is what brings
        // the warning.
        WriteFile(script, Script({Active("\\again.txt.log", 0, 0, 1, 1, 1)}));
        const QString log = dir.filePath(QStringLiteral("again.txt.log"));
        WriteFile(log, "an earlier subject\r\n");
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        int trials = 0;
        welcome.SetTrialWindowObserver([&](TrialWindow& window) {
            ++trials;
            // The trial is played from within the observer, so the checks can follow straight
            // after StartClicked. The single estimate, 4, answers one block.
            PlayActive(window, {4});
        });
        bool ended = false;
        welcome.SetEndProgramHandler([&] { ended = true; });
        welcome.pathEdit()->setText(script);
        // FakeDialogs starts anyway by default, so Back has to be chosen here.
        dialogs.startAnyway = false;
        welcome.StartClicked();
        QCOMPARE(dialogs.startWarnings.size(), 1);
        QVERIFY(dialogs.startErrors.isEmpty());
        QVERIFY2(dialogs.findings.join(u'\n').contains(QStringLiteral("exists already")),
                 qPrintable(dialogs.findings.join(u'\n')));
        QCOMPARE(trials, 0);
        QCOMPARE(ReadFile(log), QByteArray("an earlier subject\r\n"));
        QVERIFY(!QFileInfo::exists(log + QStringLiteral(".1")));

        dialogs.startAnyway = true;
        welcome.StartClicked();
        QCOMPARE(dialogs.startWarnings.size(), 2);
        QCOMPARE(trials, 1);
        QVERIFY(ended);
        // The old log moves to again.txt.log.1 with its bytes unchanged, and the new one takes the
        // original name.
        QCOMPARE(ReadFile(log + QStringLiteral(".1")), QByteArray("an earlier subject\r\n"));
        QCOMPARE(Lines(log).last(), QStringLiteral("end"));
    }

  private:
    QTemporaryDir dir;
    TrialEnvironment env;
};

QTEST_MAIN(StartScreenTest)
#include "StartScreenTest.moc"
