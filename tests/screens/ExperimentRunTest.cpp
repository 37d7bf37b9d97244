/*
 * Plays complete experiment scripts through a StartScreen in this process, then reads the trial
 * logs left in a temporary folder. Each test writes a script, uses SetTrialWindowObserver to play
 * the trial windows by wheel and click as they appear, and follows the message between trials
 * through FakeDialogs. The run takes place inside the call that starts it, so the checks on
 * messages and logs can follow that call directly. The tests share one folder and one environment,
 * and keep apart by the names of their scripts and logs.
 */
#include "ScriptBuilder.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/Runner.h"
#include "screens/ExperimenterWindow.h"
#include "screens/StartScreen.h"
#include "screens/TrialWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>

#include "TrialPlay.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bl;
using namespace bl::test;

// Whole runs through the start screen: trials one after another, played as a subject would.
class ExperimentRunTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        WriteTestPictures(dir.path());
        env = TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}};
    }

    // One wheel step is 0.05. In the first trial 10 steps submit 0.50 and 12 submit 0.60, which is
    // its second block of Nmaxblock 2. In the second trial 4 steps submit 0.20 three times.
    void twoActiveTrialsEndToEnd() {
        const QString script = dir.filePath(QStringLiteral("two.txt"));
        WriteFile(script, test::Script({test::Active("\\a1.txt", 1.5f, 0.1f, 1, 2, 0.5f, "first"),
                                        test::Active("\\a2.txt", -2, 0, 1, 3, 0.3f, "second")}));
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        dialogs.onMessage = [&](const QString&) {
            // The start screen sits out of sight during the run.
            const QRect area = welcome.screen()->geometry();
            // QRect::right() and bottom() are the last pixels inside the rectangle. On an 800 by
            // 600 screen at the origin they are 799 and 599, so the expected corner (800, 600) is
            // the first point outside.
            QCOMPARE(welcome.pos(), QPoint(area.right() + 1, area.bottom() + 1));
        };
        int trials = 0;
        welcome.SetTrialWindowObserver([&](TrialWindow& window) {
            ++trials;
            // A QVERIFY that fails here returns from the lambda, not from the test: the failure is
            // recorded, but this trial window is then left unplayed.
            QVERIFY(QApplication::activeModalWidget() == &window);
            // One screen: the experimenter reads stderr during the run, no window.
            QVERIFY(!welcome.experimenterWindow()->isVisible());
            PlayActive(window, trials == 1 ? std::vector<int>{10, 12} : std::vector<int>{4, 4, 4});
        });
        bool ended = false;
        welcome.SetEndProgramHandler([&] { ended = true; });
        welcome.pathEdit()->setText(script);
        QTest::mouseClick(welcome.startButton(), Qt::LeftButton);

        QCOMPARE(trials, 2);
        QCOMPARE(dialogs.messages, QStringList{QLatin1String(kBetweenTrialsMessage)});
        QVERIFY(ended);
        const QStringList first = Shape(Lines(dir.filePath(QStringLiteral("a1.txt"))));
        const QStringList block = {QStringLiteral("scroll N N N"), QStringLiteral("scroll N N N"),
                                   QStringLiteral("query N N N N")};
        // The expected log has N where the real one has numbers, so that times and random answers
        // do not matter. Each block opens with two wheel steps and a query at 0.10; the estimate
        // then starts from 0 again, which is why 10 scrolls end at 0.50 and not at 0.60.
        QStringList expected{QStringLiteral("start"),       QStringLiteral("x N"),
                             QStringLiteral("epsilon N"),   QStringLiteral("Nq N"),
                             QStringLiteral("Nmaxblock N"), QStringLiteral("delta N")};
        expected << block;
        for (int i = 0; i < 10; ++i) {
            expected << QStringLiteral("scroll N N N");
        }
        expected << QStringLiteral("boundary N N N") << QStringLiteral("submit") << block;
        for (int i = 0; i < 12; ++i) {
            expected << QStringLiteral("scroll N N N");
        }
        expected << QStringLiteral("boundary N N N") << QStringLiteral("submit")
                 << QStringLiteral("end");
        QCOMPARE(first, expected);
        const QStringList raw = Lines(dir.filePath(QStringLiteral("a1.txt")));
        // The header is compared once more with its real values, which the N form hides.
        QCOMPARE(raw.mid(0, 6),
                 (QStringList{QStringLiteral("start"), QStringLiteral("x 1.5"),
                              QStringLiteral("epsilon 0.1"), QStringLiteral("Nq 1"),
                              QStringLiteral("Nmaxblock 2"), QStringLiteral("delta 0.5")}));
        QVERIFY(raw.contains(QStringLiteral("submit")));
        QVERIFY(
            raw.filter(QRegularExpression(QStringLiteral("^boundary 0.50 \\d+ \\d+$"))).size() ==
            1);
        QVERIFY(
            raw.filter(QRegularExpression(QStringLiteral("^boundary 0.60 \\d+ \\d+$"))).size() ==
            1);
        // The second trial converges at its third submission: three equal estimates.
        const QStringList second = Lines(dir.filePath(QStringLiteral("a2.txt")));
        QCOMPARE(second.mid(0, 6),
                 (QStringList{QStringLiteral("start"), QStringLiteral("x -2"),
                              QStringLiteral("epsilon 0"), QStringLiteral("Nq 1"),
                              QStringLiteral("Nmaxblock 3"), QStringLiteral("delta 0.3")}));
        QCOMPARE(second.filter(QStringLiteral("boundary 0.20 ")).size(), 3);
        QCOMPARE(second.last(), QStringLiteral("end"));
        // With x -2 and epsilon 0 every query about 0.10 is red.
        QCOMPARE(second.filter(QRegularExpression(QStringLiteral("^query 0.10 1 "))).size(), 3);
    }

    void activePassiveActiveWithTheFirstTrialReplayed() {
        const QString script = dir.filePath(QStringLiteral("mixed.txt"));
        // The five lines after the passive trial's replay name stand where an active trial has x,
        // epsilon, Nq, Nmaxblock and delta. They hold text that is no number, because a passive
        // trial takes these values from its replay: the header of m2.txt below shows those of
        // trial 1.
        WriteFile(script,
                  "3\r\n\r\nActive\r\n\\m1.txt\r\n\r\n1.5\r\n0.1\r\n1\r\n2\r\n0.3\r\n"
                  "\r\nPassive\r\n\\m2.txt\r\n\\m1-replay.txt\r\nnot\r\na\r\nnumber\r\n"
                  "40000\r\n-\r\n"
                  "\r\nActive\r\n\\m3.txt\r\n\r\n1.5\r\n0.1\r\n1\r\n1\r\n0.3\r\n");
        // The check at Start needs a replay there; it is made from trial 1 when that has run.
        WriteFile(dir.filePath(QStringLiteral("m1-replay.txt")),
                  "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.3\r\n"
                  "query 0.10 0 20\r\nend\r\n");
        FakeDialogs dialogs;
        StartScreen welcome(env, nullptr, &dialogs);
        QStringList kinds;
        dialogs.onMessage = [&](const QString&) {
            // The message is counted before this handler is called, so the count is 1 between
            // trials 1 and 2. The replay has to be rewritten at that moment, after trial 1 has
            // closed its log and before trial 2 reads it.
            if (dialogs.messages.size() == 1) {
                // The recorded active trial, less its first line, is the replay script.
                QStringList lines = Lines(dir.filePath(QStringLiteral("m1.txt")));
                // The line removed is "start", which opens a log but has no place in a replay
                // script.
                lines.removeFirst();
                WriteFile(dir.filePath(QStringLiteral("m1-replay.txt")),
                          (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
            }
        };
        welcome.SetTrialWindowObserver([&](TrialWindow& window) {
            if (window.kind() == TrialKind::Passive) {
                kinds << QStringLiteral("passive");
                PlayPassive(window, {4, 6});
            } else {
                kinds << QStringLiteral("active");
                // The first trial ends at its second submission, the third at its first.
                PlayActive(window,
                           kinds.size() == 1 ? std::vector<int>{10, 12} : std::vector<int>{10});
            }
        });
        welcome.SetEndProgramHandler([] {});
        welcome.pathEdit()->setText(script);
        welcome.StartClicked();

        QCOMPARE(kinds, (QStringList{QStringLiteral("active"), QStringLiteral("passive"),
                                     QStringLiteral("active")}));
        QCOMPARE(dialogs.messages.size(), 2);
        const QStringList passive = Lines(dir.filePath(QStringLiteral("m2.txt")));
        QCOMPARE(passive.mid(0, 6),
                 (QStringList{QStringLiteral("start"), QStringLiteral("x 1.5"),
                              QStringLiteral("epsilon 0.1"), QStringLiteral("Nq 1"),
                              QStringLiteral("Nmaxblock 2"), QStringLiteral("delta 0.3")}));
        QStringList expected{QStringLiteral("continue N")};
        for (int v : {5, 10, 15, 20}) {
            // The field is two digits wide and filled with zeros, so 5 becomes 0.05 and 20 becomes
            // 0.20.
            expected << QStringLiteral("scroll 0.%1 N").arg(v, 2, 10, QLatin1Char('0'));
        }
        expected << QStringLiteral("boundary 0.20 N") << QStringLiteral("submit")
                 << QStringLiteral("continue N");
        for (int v : {5, 10, 15, 20, 25, 30}) {
            expected << QStringLiteral("scroll 0.%1 N").arg(v, 2, 10, QLatin1Char('0'));
        }
        expected << QStringLiteral("boundary 0.30 N") << QStringLiteral("submit")
                 << QStringLiteral("end");
        QStringList events = passive.mid(6);
        // Only a number at the end of a line is masked, since it is a time. "boundary 0.20 4180"
        // becomes "boundary 0.20 N" and keeps its value, while "submit" and "end" do not match and
        // stay as they are.
        static const QRegularExpression lastNumber(QStringLiteral(" \\d+$"));
        for (QString& line : events) {
            line.replace(lastNumber, QStringLiteral(" N"));
        }
        QCOMPARE(events, expected);
        QCOMPARE(Lines(dir.filePath(QStringLiteral("m3.txt"))).last(), QStringLiteral("end"));
    }

  private:
    QTemporaryDir dir;
    TrialEnvironment env;
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ExperimentRunTest)
#include "ExperimentRunTest.moc"
