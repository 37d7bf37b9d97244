/*
 * Builds ParticipantWindow over study folders in known states and checks which participant it
 * offers, what its label says and whether its run button is enabled. The states are made with the
 * study code itself: hand-written logs with a RunRecord, SimulateStudy for finished sessions, and
 * a ParticipantRunLock for a participant who is running. A window is built after the files it is
 * to judge are in place, so the order of writing and building matters in each test. With
 * perCondition 1 the design gives P001 (active), P002 (yoked to P001) and P003 (random).
 */
#include "core/study/RunLocks.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyRun.h"
#include "screens/ParticipantWindow.h"

#include "FileSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace bl;

// The participant window: who may run now is filled in; who may not cannot be run.
class ParticipantWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Walks one study folder through its states in order: nobody has run, P001 has a log without a
    // record, P001 has log and record, and P001 is locked. Each step builds on the files of the
    // step before, so the blocks cannot be reordered.
    void itOffersTheNextAndRefusesWhoMayNotRun() {
        QTemporaryDir dir;
        StudyDesignOptions options;
        options.perCondition = 1;
        const std::vector<StudyParticipant> all = DesignStudy(options);
        {
            ParticipantWindow window(dir.path(), all, false);
            QCOMPARE(window.chosenId(), QStringLiteral("P001"));
            QVERIFY(window.conditionLabel()->text().startsWith(QStringLiteral("active")));
            QVERIFY(window.runButton()->isEnabled());
            window.idEdit()->setText(QStringLiteral("P002"));  // yoked to P001, not done
            QVERIFY2(window.conditionLabel()->text().contains(QStringLiteral("P001 runs first")),
                     qPrintable(window.conditionLabel()->text()));
            QVERIFY(!window.runButton()->isEnabled());
            window.idEdit()->setText(QStringLiteral("nobody"));
            QVERIFY(!window.runButton()->isEnabled());
        }
        // P001 has run: P002 is next, and P001 is not run again without --rerun.
        const QString folder = ParticipantFolder(dir.path(), QStringLiteral("P001"));
        const QString log = ParticipantLogPath(dir.path(), QStringLiteral("P001"), 1);
        QDir().mkpath(folder);
        test::WriteFile(log,
                        "start\r\nx 0\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 0\r\n"
                        "query 0.00 0 5 5\r\nboundary 0.00 9 9\r\nsubmit\r\nend\r\n");
        {
            // Without a run record that vouches for the log, P002 is not offered it.
            ParticipantWindow window(dir.path(), all, false);
            window.idEdit()->setText(QStringLiteral("P002"));
            QVERIFY2(window.conditionLabel()->text().contains(QStringLiteral("no run record")),
                     qPrintable(window.conditionLabel()->text()));
            QVERIFY(!window.runButton()->isEnabled());
        }
        // The record turns the bare log into a finished run. It names trial 1 with this log and
        // gives its end as "nmaxblock", and after Write the yoked P002 may run. Write returns the
        // problem as text, so an empty string means success.
        RunRecord record(ParticipantScriptPath(dir.path(), QStringLiteral("P001")), folder, folder);
        TrialParameters trial;
        trial.condition = "Active";
        record.TrialStarted(1, trial, log, QString());
        record.TrialEnded(QStringLiteral("Nmaxblock reached"), QStringLiteral("nmaxblock"));
        QCOMPARE(record.Write(), QString());
        ParticipantWindow window(dir.path(), all, false);
        QCOMPARE(window.chosenId(), QStringLiteral("P002"));
        QVERIFY(window.conditionLabel()->text().contains(QStringLiteral("watching P001")));
        QVERIFY(window.runButton()->isEnabled());
        window.idEdit()->setText(QStringLiteral("P001"));
        QVERIFY(window.conditionLabel()->text().contains(QStringLiteral("has run already")));
        QVERIFY(!window.runButton()->isEnabled());
        // The third argument stands for --rerun. With it the same P001 who was refused above can
        // be run again.
        ParticipantWindow rerun(dir.path(), all, true);
        rerun.idEdit()->setText(QStringLiteral("P001"));
        QVERIFY(rerun.runButton()->isEnabled());
        // While a program runs P001, nobody runs them, --rerun or not.
        ParticipantRunLock lock;
        // Take returns an empty string when the lock is held. The lock lasts until the end of the
        // test, so the window built next finds P001 running, although the holder is this same
        // process.
        QCOMPARE(lock.Take(dir.path(), QStringLiteral("P001")), QString());
        ParticipantWindow busy(dir.path(), all, true);
        busy.idEdit()->setText(QStringLiteral("P001"));
        QVERIFY2(busy.conditionLabel()->text().contains(QStringLiteral("P001 is running now (on ")),
                 qPrintable(busy.conditionLabel()->text()));
        QVERIFY(!busy.runButton()->isEnabled());
    }

    // study run --session N fills in the session, and --id the participant, as given: the
    // window offers whoever may run that session, and keeps an id that was given.
    void itOffersWhoMayRunTheSessionGiven_data() {
        // The columns are the session asked for, the id given (empty for none), the id the window
        // should show, whether that participant may run, and a part of the label's text.
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("said");
        QTest::newRow("session 1: every participant has begun it")
            << 1 << QString() << QString() << false << QStringLiteral("Nobody may run now");
        QTest::newRow("session 2: P002 watches P001's session 2")
            << 2 << QString() << QStringLiteral("P002") << true << QStringLiteral("watching P001");
        QTest::newRow("session 2 of P003, given")
            << 2 << QStringLiteral("P003") << QStringLiteral("P003") << true
            << QStringLiteral("random");
        QTest::newRow("session 2 of P001, given: it has run")
            << 2 << QStringLiteral("P001") << QStringLiteral("P001") << false
            << QStringLiteral("P001's session 2 has run already");
    }
    void itOffersWhoMayRunTheSessionGiven() {
        QFETCH(int, session);
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(bool, runs);
        QFETCH(QString, said);
        // Everyone's session 1 is done, and P001's session 2.
        QTemporaryDir dir;
        StudyDesignOptions options;
        options.perCondition = 1;
        options.nq = 2;
        options.nmaxblock = 2;
        const std::vector<StudyParticipant> all = DesignStudy(options);
        StudySettings settings;
        // The order of these writes makes the state. With the default settings everyone is
        // simulated first, which does session 1; then study.json is raised to two sessions and
        // P001 alone is simulated again, which adds P001's session 2. Nq 2 and Nmaxblock 2 keep
        // each trial to at most four answers.
        test::WriteFile(dir.filePath(QStringLiteral("study.json")), StudySettingsJson(settings));
        QCOMPARE(SimulateStudy(all, dir.path(), {}).problem, QString());
        settings.sessions = 2;
        test::WriteFile(dir.filePath(QStringLiteral("study.json")), StudySettingsJson(settings));
        QCOMPARE(SimulateStudy({all[0]}, dir.path(), {}).problem, QString());

        ParticipantWindow window(dir.path(), all, false);
        QCOMPARE(window.sessionBox()->maximum(), 2);
        // As study run fills it in: the id when given, then the session.
        if (!given.isEmpty()) {
            // The id goes in before the session, and the change of session must not replace it.
            // P001 given for session 2 stays shown although it has run, where without a given id
            // the window moves on to P002.
            window.idEdit()->setText(given);
        }
        window.sessionBox()->setValue(session);
        QCOMPARE(window.chosenId(), shown);
        QVERIFY2(window.conditionLabel()->text().contains(said),
                 qPrintable(window.conditionLabel()->text()));
        QCOMPARE(window.runButton()->isEnabled(), runs);
    }

    // The offer follows the session until the experimenter types an id.
    void theOfferFollowsTheSessionUntilAnIdIsTyped() {
        QTemporaryDir dir;
        StudyDesignOptions options;
        options.perCondition = 1;
        options.nq = 2;
        options.nmaxblock = 2;
        const std::vector<StudyParticipant> all = DesignStudy(options);
        StudySettings settings;
        test::WriteFile(dir.filePath(QStringLiteral("study.json")), StudySettingsJson(settings));
        QCOMPARE(SimulateStudy({all[0]}, dir.path(), {}).problem, QString());
        settings.sessions = 2;
        test::WriteFile(dir.filePath(QStringLiteral("study.json")), StudySettingsJson(settings));
        // P002 waits until P001 is done with both sessions.
        ParticipantWindow window(dir.path(), all, false);
        // In session 1 P001 is done and P002 has to wait, which leaves P003. In session 2 P001 is
        // the one whose session 1 is done, so the offer changes to P001, and it returns to P003
        // with session 1.
        QCOMPARE(window.chosenId(), QStringLiteral("P003"));
        window.sessionBox()->setValue(2);
        QCOMPARE(window.chosenId(), QStringLiteral("P001"));
        QVERIFY(window.runButton()->isEnabled());
        window.sessionBox()->setValue(1);
        QCOMPARE(window.chosenId(), QStringLiteral("P003"));
        window.idEdit()->clear();
        // The keys arrive one at a time, so the field holds P, P0 and P00 before P002. None of
        // these may bring the offer back, and neither may the change of session that follows.
        QTest::keyClicks(window.idEdit(), QStringLiteral("P002"));
        window.sessionBox()->setValue(2);
        QCOMPARE(window.chosenId(), QStringLiteral("P002"));
        QVERIFY2(window.conditionLabel()->text().contains(
                     QStringLiteral("P002's session 1 is not done yet")),
                 qPrintable(window.conditionLabel()->text()));
        QVERIFY(!window.runButton()->isEnabled());
    }
};

// Generates main with a QApplication, which the widgets need, and runs the private slots as tests;
// a slot ending in _data fills the table for the slot of the same name.
QTEST_MAIN(ParticipantWindowTest)
#include "ParticipantWindowTest.moc"
