#include "core/common/RuntimeError.h"
#include "core/experiment/Runner.h"
#include "core/trial/Layout.h"
#include "screens/ActiveTrialWindow.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/PassiveTrialWindow.h"
#include "screens/StartScreen.h"
#include "screens/StimulusPicture.h"

#include "FileSupport.h"
#include "ScreenSupport.h"

#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <signal.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace bl;

namespace {

QStringList Lines(const QString& path) {
    return test::ReadLogLines(path);
}

// Replaces every number in the lines by N, for lines whose times cannot be known.
QStringList Shape(QStringList lines) {
    static const QRegularExpression number(QStringLiteral("(?<= )-?\\d+(\\.\\d+)?"));
    for (QString& line : lines) {
        line.replace(number, QStringLiteral("N"));
    }
    return lines;
}

void Click(TrialWindow& form, Control control) {
    QPushButton* button = form.Button(control);
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->text()));
    QTest::mouseClick(button, Qt::LeftButton);
}

void WheelOverPicture(TrialWindow& form, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
        test::SendWheel(&form, test::CentreOf(form.Picture()), notches > 0 ? 120 : -120);
    }
}

// The subject of an active trial with one query per block: a query after `queryNotches`,
// then the estimate `notches` from 0, set and submitted, for each block.
void PlayActive(TrialWindow& form, const std::vector<int>& estimates) {
    for (int notches : estimates) {
        WheelOverPicture(form, 2);
        Click(form, Control::Hatch);
        Click(form, Control::Continue);
        WheelOverPicture(form, notches);
        Click(form, Control::SetBoundary);
        Click(form, Control::Submit);
    }
}

// The subject of a passive trial: Continue after each replayed answer, an estimate of
// `notches` at each replayed boundary, until the trial ends.
void PlayPassive(PassiveTrialWindow& form, const std::vector<int>& estimates) {
    Click(form, Control::Start);
    std::size_t next = 0;
    while (!form.finished()) {
        QTRY_VERIFY_WITH_TIMEOUT(form.finished() || form.Button(Control::Continue)->isEnabled() ||
                                     form.controller().wheelEnabled(),
                                 10000);
        if (form.finished()) {
            break;
        }
        if (form.controller().wheelEnabled()) {
            QVERIFY(next < estimates.size());
            WheelOverPicture(form, estimates[next++]);
            Click(form, Control::SetBoundary);
            Click(form, Control::Submit);
        } else {
            Click(form, Control::Continue);
        }
    }
}

}  // namespace

class ExperimentRunTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        test::WriteTestPictures(dir.path());
        env = TrialEnvironment{dir.path(), NumberFormat::English()};
    }
    void cleanup() {
        TrialWindow::SetShownHook({});
        SetMessageBoxHandler({});
        SetOpenDialogHandler({});
    }

    void activeScreenLayoutAndPictureBox() {
        ActiveTrialWindow form(env, nullptr, nullptr);
        TrialParameters p;
        p.condition = "Active";
        p.logFile = "\\layout.txt";
        p.x = 1;
        p.Nq = 1;
        p.Nmaxblock = 5;
        form.Open(p);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(form.geometry(), screen);
        QCOMPARE(form.windowTitle(), QStringLiteral("Active"));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);

        QPushButton* query = form.Button(Control::Hatch);
        const float screenTwips = static_cast<float>(screen.width()) * 15.0f;
        QCOMPARE(query->x(), TwipsToPixels((screenTwips - 1575.0f) / 2.0f));
        QCOMPARE(form.Button(Control::SetBoundary)->pos().x(), query->x());
        QCOMPARE(form.Button(Control::Continue)->x(), form.Button(Control::Submit)->x());
        QCOMPARE(form.Indicator(Control::Green)->x(), query->x());
        QCOMPARE(form.Indicator(Control::Red)->x(), query->x() + 49);
        QCOMPARE(form.Indicator(Control::Red)->size(), QSize(49, 41));
        QVERIFY(!form.Indicator(Control::Red)->pixmap().isNull());
        QCOMPARE(query->text(), QStringLiteral("Hatch!"));
        QVERIFY(!form.Button(Control::SetBoundary)->isVisible());

        // The picture box is centred once by its design width, then takes each picture's
        // size from the same left edge.
        QLabel* pct = form.Picture();
        const int left = TwipsToPixels((screenTwips - 9060.0f) / 2.0f);
        QCOMPARE(pct->pos(), QPoint(left, 24));
        QCOMPARE(pct->size(), QSize(40 + 160 % 7, 30));
        WheelOverPicture(form, 1);
        QCOMPARE(pct->pos(), QPoint(left, 24));
        QCOMPARE(pct->size(), QSize(40 + 161 % 7, 30));
        // A wheel turn beside the picture changes nothing.
        test::SendWheel(&form, pct->mapToGlobal(QPoint(-20, -5)), 120);
        QCOMPARE(form.controller().valueText(), QStringLiteral("0.05"));

        // Closed by the window system: the trial unloads, its log has no "end".
        form.close();
        QVERIFY(form.finished());
        QCOMPARE(Lines(dir.filePath(QStringLiteral("layout.txt"))).last().left(12),
                 QStringLiteral("scroll 0.05 "));
    }

    void passiveScreenWaitsForStart() {
        PassiveTrialWindow form(env, nullptr, nullptr);
        TrialParameters p;
        p.logFile = "\\never.txt";
        p.replayFile = "\\never-replay.txt";
        form.Open(p);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Passive"));
        QVERIFY(form.Button(Control::Start)->isVisible());
        for (Control c :
             {Control::Continue, Control::SetBoundary, Control::Submit, Control::Hatch}) {
            QVERIFY(!form.Button(c)->isVisible());
        }
        QCOMPARE(form.Button(Control::Start)->x(), form.Button(Control::Continue)->x());
        QCOMPARE(form.Button(Control::SetBoundary)->x(), form.Button(Control::Hatch)->x());
        WheelOverPicture(form, 3);
        QVERIFY(form.Picture()->pixmap().isNull());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("never.txt"))));
        form.close();
    }

    void openDialogFillsThePathUnlessCancelled() {
        StartScreen welcome(env, nullptr);
        welcome.pathEdit()->setText(QStringLiteral("typed by hand.txt"));
        SetOpenDialogHandler([] { return QString(); });
        welcome.OpenClicked();
        QCOMPARE(welcome.pathEdit()->text(), QStringLiteral("typed by hand.txt"));
        SetOpenDialogHandler([] { return QStringLiteral("/lab/run1.txt"); });
        welcome.OpenClicked();
        QCOMPARE(welcome.pathEdit()->text(), QStringLiteral("/lab/run1.txt"));
        QCOMPARE(welcome.windowTitle(), QStringLiteral("Subject Testing"));
        QCOMPARE(welcome.size(), QSize(348, 109));
    }

    void aScriptOfNoTrialsBringsTheStartScreenBack() {
        const QString script = dir.filePath(QStringLiteral("none.txt"));
        test::WriteFile(script, "0\r\n");
        StartScreen welcome(env, nullptr);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        const QPoint before = welcome.pos();
        QStringList messages;
        SetMessageBoxHandler([&](const QString& text) { messages << text; });
        welcome.pathEdit()->setText(script);
        welcome.StartClicked();
        QCOMPARE(messages, QStringList{QLatin1String(kNoTrialsMessage)});
        QCOMPARE(welcome.pos(), before);
    }

    void twoActiveTrialsEndToEnd() {
        const QString script = dir.filePath(QStringLiteral("two.txt"));
        test::WriteFile(script,
                        "2\r\nfirst\r\nActive\r\n\\a1.txt\r\n\r\n1.5\r\n0.1\r\n1\r\n2\r\n0.5\r\n"
                        "second\r\nActive\r\n\\a2.txt\r\n\r\n-2\r\n0\r\n1\r\n3\r\n0.3\r\n");
        StartScreen welcome(env, nullptr);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        QStringList messages;
        SetMessageBoxHandler([&](const QString& text) {
            messages << text;
            // The start screen sits out of sight during the run.
            const QRect area = welcome.screen()->geometry();
            QCOMPARE(welcome.pos(), QPoint(area.right() + 1, area.bottom() + 1));
        });
        int trials = 0;
        TrialWindow::SetShownHook([&](TrialWindow& form) {
            ++trials;
            QVERIFY(QApplication::activeModalWidget() == &form);
            PlayActive(form, trials == 1 ? std::vector<int>{10, 12} : std::vector<int>{4, 4, 4});
        });
        bool ended = false;
        welcome.SetEndProgramHandler([&] { ended = true; });
        welcome.pathEdit()->setText(script);
        QTest::mouseClick(welcome.startButton(), Qt::LeftButton);

        QCOMPARE(trials, 2);
        QCOMPARE(messages, QStringList{QLatin1String(kBetweenTrialsMessage)});
        QVERIFY(ended);
        const QStringList first = Shape(Lines(dir.filePath(QStringLiteral("a1.txt"))));
        const QStringList block = {QStringLiteral("scroll N N N"), QStringLiteral("scroll N N N"),
                                   QStringLiteral("query N N N N")};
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
        test::WriteFile(script,
                        "3\r\n\r\nActive\r\n\\m1.txt\r\n\r\n1.5\r\n0.1\r\n1\r\n2\r\n0.3\r\n"
                        "\r\nPassive\r\n\\m2.txt\r\n\\m1-replay.txt\r\nnot\r\na\r\nnumber\r\n"
                        "40000\r\n-\r\n"
                        "\r\nActive\r\n\\m3.txt\r\n\r\n1.5\r\n0.1\r\n1\r\n1\r\n0.3\r\n");
        StartScreen welcome(env, nullptr);
        QStringList kinds;
        int messages = 0;
        SetMessageBoxHandler([&](const QString&) {
            if (++messages == 1) {
                // The recorded active trial, less its first line, is the replay script.
                QStringList lines = Lines(dir.filePath(QStringLiteral("m1.txt")));
                lines.removeFirst();
                test::WriteFile(
                    dir.filePath(QStringLiteral("m1-replay.txt")),
                    (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
            }
        });
        TrialWindow::SetShownHook([&](TrialWindow& form) {
            if (auto* passive = qobject_cast<PassiveTrialWindow*>(&form)) {
                kinds << QStringLiteral("passive");
                PlayPassive(*passive, {4, 6});
            } else {
                kinds << QStringLiteral("active");
                // The first trial ends at its second submission, the third at its first.
                PlayActive(form,
                           kinds.size() == 1 ? std::vector<int>{10, 12} : std::vector<int>{10});
            }
        });
        welcome.SetEndProgramHandler([] {});
        welcome.pathEdit()->setText(script);
        welcome.StartClicked();

        QCOMPARE(kinds, (QStringList{QStringLiteral("active"), QStringLiteral("passive"),
                                     QStringLiteral("active")}));
        QCOMPARE(messages, 2);
        const QStringList passive = Lines(dir.filePath(QStringLiteral("m2.txt")));
        QCOMPARE(passive.mid(0, 6),
                 (QStringList{QStringLiteral("start"), QStringLiteral("x 1.5"),
                              QStringLiteral("epsilon 0.1"), QStringLiteral("Nq 1"),
                              QStringLiteral("Nmaxblock 2"), QStringLiteral("delta 0.3")}));
        QStringList expected{QStringLiteral("continue N")};
        for (int v : {5, 10, 15, 20}) {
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
        static const QRegularExpression lastNumber(QStringLiteral(" \\d+$"));
        for (QString& line : events) {
            line.replace(lastNumber, QStringLiteral(" N"));
        }
        QCOMPARE(events, expected);
        QCOMPARE(Lines(dir.filePath(QStringLiteral("m3.txt"))).last(), QStringLiteral("end"));
    }

    void picturesThatCannotBeLoaded() {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("images")));
        test::WriteFile(home.filePath(QStringLiteral("images/w_0.00.jpg")), "not a picture");
        const auto kindOf = [](const QString& path) {
            try {
                LoadStimulusPicture(path);
            } catch (const RuntimeError& error) {
                return std::pair{error.code(), error.message()};
            }
            return std::pair{0, QString()};
        };
        const auto [invalid, invalidText] =
            kindOf(home.filePath(QStringLiteral("images/w_0.00.jpg")));
        QCOMPARE(invalid, 481);
        QVERIFY2(invalidText.startsWith(QStringLiteral("Invalid picture: stimulus picture ")),
                 qPrintable(invalidText));
        QCOMPARE(kindOf(home.filePath(QStringLiteral("images/w_0.05.jpg"))).first, 53);
        QCOMPARE(kindOf(home.filePath(QStringLiteral("none/w_0.05.jpg"))).first, 76);
    }

    void runTimeErrorsEndTheProgramNamingTheFile_data() {
        QTest::addColumn<QByteArray>("logName");
        QTest::addColumn<bool>("withPictures");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing picture") << QByteArray("\\s.txt") << false
                                         << QStringLiteral(
                                                "Run-time error 53: File not found: "
                                                "stimulus picture %1/images/w_0.00.jpg "
                                                "does not exist.");
        QTest::newRow("unwritable log folder")
            << QByteArray("\\no-such\\s.txt") << true
            << QStringLiteral(
                   "Run-time error 76: Path not found: trial log %1/no-such/s.txt "
                   "cannot be created");
    }
    void runTimeErrorsEndTheProgramNamingTheFile() {
        QFETCH(QByteArray, logName);
        QFETCH(bool, withPictures);
        QFETCH(QString, message);
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("images")));
        if (withPictures) {
            test::WriteTestPictures(home.path());
        }
        const QString script = home.filePath(QStringLiteral("run.txt"));
        test::WriteFile(script,
                        "1\r\n\r\nActive\r\n" + logName + "\r\n\r\n1\r\n0.1\r\n1\r\n1\r\n1\r\n");
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--start"),
                   QStringLiteral("--no-error-window"), script});
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(message.arg(home.path())), qPrintable(errors));
    }

    void signalsEndTheRunWithTheLogClosedAsItStands_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("SIGTERM");
        QTest::newRow("SIGINT") << SIGINT << QStringLiteral("SIGINT");
        QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("SIGHUP");
    }
    void signalsEndTheRunWithTheLogClosedAsItStands() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QTemporaryDir home;
        test::WriteTestPictures(home.path());
        const QString log = home.filePath(QStringLiteral("s.txt"));
        // An earlier subject's log of the same name is kept aside, not emptied.
        test::WriteFile(log, "start\r\nx 1\r\n");
        QProcess app;
        StartRun(app, home.path(), "\\s.txt");
        QTRY_COMPARE_WITH_TIMEOUT(Lines(log).size(), 6, 20000);
        ::kill(static_cast<pid_t>(app.processId()), signal);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 128 + signal);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("kept the earlier log s.txt as s.txt.1")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("the run was ended by %1 (signal %2); the trial "
                                                "log %3 is closed as it stood")
                                     .arg(name, QString::number(signal), log)),
                 qPrintable(errors));
        QCOMPARE(Lines(log).size(), 6);  // the header, no "end"
        QCOMPARE(test::ReadFile(log + QStringLiteral(".1")), QByteArray("start\r\nx 1\r\n"));
    }

    void withoutAnErrorWindowAScriptOfNoTrialsEndsWithStatus1() {
        QTemporaryDir home;
        const QString script = home.filePath(QStringLiteral("run.txt"));
        test::WriteFile(script, "0\r\n");
        QProcess app;
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--start"),
                   QStringLiteral("--no-error-window"), script});
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(errors.contains(QLatin1String(kNoTrialsMessage)), qPrintable(errors));
    }

    void theErrorWindowShowsScriptTextAsPlainText() {
        const QString report = QStringLiteral("Run-time error 6: Overflow: line 7: \"<b>big</b>\"");
        std::unique_ptr<QMessageBox> box(MakeErrorWindow(report));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), report);
    }

  private:
    static QProcessEnvironment Offscreen() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
    // Starts the program on a one-trial active run in `home` that writes `logName`.
    static void StartRun(QProcess& app, const QString& home, const QByteArray& logName) {
        const QString script = home + QStringLiteral("/run.txt");
        test::WriteFile(script,
                        "1\r\n\r\nActive\r\n" + logName + "\r\n\r\n1\r\n0.1\r\n1\r\n1\r\n1\r\n");
        app.setProcessEnvironment(Offscreen());
        app.start(QStringLiteral(BL_APP_PATH),
                  {QStringLiteral("--home"), home, QStringLiteral("--start"),
                   QStringLiteral("--no-error-window"), script});
        QVERIFY(app.waitForStarted(20000));
    }

    QTemporaryDir dir;
    TrialEnvironment env;
};

QTEST_MAIN(ExperimentRunTest)
#include "ExperimentRunTest.moc"
