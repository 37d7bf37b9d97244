#include "core/experiment/Runner.h"
#include "screens/StartScreen.h"

#include <QLineEdit>
#include <QStandardPaths>

#include "TrialPlay.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bl;
using namespace bl::test;

// The start screen: its path box, Open and a script of no trials.
class StartScreenTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        // Settings of this test only, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
        WriteTestPictures(dir.path());
        env = TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}};
    }

    void openDialogFillsThePathUnlessCancelled() {
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        welcome.pathEdit()->setText(QStringLiteral("typed by hand.txt"));
        welcome.OpenClicked();  // cancelled
        QCOMPARE(welcome.pathEdit()->text(), QStringLiteral("typed by hand.txt"));
        dialogs.fileName = QStringLiteral("/lab/run1.txt");
        welcome.OpenClicked();
        QCOMPARE(welcome.pathEdit()->text(), QStringLiteral("/lab/run1.txt"));
        // The dialog opens where the script in the path box is, else where the last one was.
        const QString script = dir.filePath(QStringLiteral("here.txt"));
        welcome.pathEdit()->setText(script);
        welcome.OpenClicked();
        QCOMPARE(dialogs.startFolders.last(), dir.path());
        welcome.pathEdit()->clear();
        welcome.OpenClicked();
        QCOMPARE(dialogs.startFolders.last(), QStringLiteral("/lab"));
        QCOMPARE(welcome.windowTitle(), QStringLiteral("Subject Testing"));
        QCOMPARE(welcome.size(), QSize(348, 109));
    }

    void aScriptOfNoTrialsBringsTheStartScreenBack() {
        const QString script = dir.filePath(QStringLiteral("none.txt"));
        WriteFile(script, "0\r\n");
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        const QPoint before = welcome.pos();
        welcome.pathEdit()->setText(script);
        welcome.StartClicked();
        QCOMPARE(dialogs.messages, QStringList{QLatin1String(kNoTrialsMessage)});
        QCOMPARE(welcome.pos(), before);
    }

  private:
    QTemporaryDir dir;
    TrialEnvironment env;
};

QTEST_MAIN(StartScreenTest)
#include "StartScreenTest.moc"
