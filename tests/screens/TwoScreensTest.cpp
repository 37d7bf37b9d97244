/*
 * Checks how the program divides two screens between the subject and the experimenter. The first
 * slots look up screens and measure a single trial window on each of them. The last two drive
 * StartScreen through whole runs: a script is written to a temporary folder, an observer is handed
 * each trial window and plays the subject with the TrialPlay helpers, and the status text, files
 * and exit status are then checked. The literal pixel positions hold only for the two-screen
 * layout named at the class, so a change of screen size means working them out again.
 */
#include "core/trial/Layout.h"
#include "screens/Dialogs.h"
#include "screens/ExperimenterWindow.h"
#include "screens/FatalErrors.h"
#include "screens/StartScreen.h"
#include "screens/TrialWindow.h"

#include "FileSupport.h"
#include "ScreenSupport.h"
#include "ScriptBuilder.h"
#include "TrialPlay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace bl;

// Runs on an offscreen layout of two screens: "lab-left" 1280 x 800 at 0,0 and "subject"
// 1024 x 768 at 1280,0.
class TwoScreensTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The lookup takes a string that is either an index or a screen name. Index 2 is one past the
    // end of two screens, and it yields null just as -1 and an unknown name do.
    void screensAreFoundByIndexOrName() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(ScreenByIndexOrName(QStringLiteral("1"))->name(), QStringLiteral("subject"));
        QCOMPARE(ScreenByIndexOrName(QStringLiteral("subject")), QGuiApplication::screens()[1]);
        QCOMPARE(ScreenByIndexOrName(QStringLiteral("0"))->name(), QStringLiteral("lab-left"));
        QVERIFY(ScreenByIndexOrName(QStringLiteral("2")) == nullptr);
        QVERIFY(ScreenByIndexOrName(QStringLiteral("-1")) == nullptr);
        QVERIFY(ScreenByIndexOrName(QStringLiteral("projector")) == nullptr);
        // The experimenter's screen is the one the trials are not on.
        QScreen* lab = ScreenByIndexOrName(QStringLiteral("lab-left"));
        QScreen* subject = ScreenByIndexOrName(QStringLiteral("subject"));
        QCOMPARE(ExperimenterScreenFor(subject), lab);
        QCOMPARE(ExperimenterScreenFor(lab), subject);
        QCOMPARE(ExperimenterScreenFor(nullptr), subject);  // the trials on the primary one
        // The centre of the frame is compared, not its corners, so the check holds whatever
        // decoration surrounds the 300 x 100 window.
        QWidget window;
        window.resize(300, 100);
        CentreOn(window, subject);
        QVERIFY(subject->geometry().contains(window.frameGeometry().center()));
    }

    void aTrialScreenCoversTheChosenScreenAndCentresOnIt() {
        // Declared before the window, so destroyed after it: the pictures and the log's folder
        // outlast the trial that uses them.
        QTemporaryDir dir;
        test::WriteTestPictures(dir.path());
        QScreen* subject = ScreenByIndexOrName(QStringLiteral("subject"));
        TrialWindow window(
            TrialKind::Active,
            TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}}, subject,
            nullptr);
        TrialParameters p;
        p.condition = "Active";
        p.logFile = "\\s.txt";
        p.Nq = 1;
        p.Nmaxblock = 1;
        window.Open(p);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The second screen begins at x 1280 on the desktop, so the window's geometry carries that
        // offset. The button position below is relative to the window and does not.
        QCOMPARE(window.geometry(), QRect(1280, 0, 1024, 768));
        // Centring uses this screen's own width: 1024 pixels are 15360 twips, which leaves (15360
        // - 1575) / 2 = 6892.5 twips to the left of the button.
        QCOMPARE(window.Button(Control::Hatch)->x(), TwipsToPixels((1024 * 15.0f - 1575.0f) / 2));
        // The wheel over the picture on the second screen steps the value.
        test::SendWheel(&window, test::CentreOf(window.Picture()), 120);
        QCOMPARE(window.controller().valueText(), std::string("0.05"));
        window.close();
    }

    // The passive trial is never started here: no replay file is named and Start is not clicked.
    // The positions can still be read, since a widget has its geometry whether or not it is
    // visible.
    void onA1280PixelScreenThePictureAndBothSlotsAreCentred() {
        QTemporaryDir dir;
        test::WriteTestPictures(dir.path());
        TrialWindow window(
            TrialKind::Passive,
            TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}},
            ScreenByIndexOrName(QStringLiteral("lab-left")), nullptr);
        TrialParameters p;
        p.logFile = "\\p.txt";
        window.Open(p);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 1280 pixels are 19200 twips: the picture box (9060 twips) at 5070 twips, every button
        // (1575 twips) at 8812.5, the red indicator 735 twips right of the green one.
        QCOMPARE(window.geometry(), QRect(0, 0, 1280, 800));
        // At 15 twips to the pixel, 5070 / 15 = 338.
        QCOMPARE(window.Picture()->pos(), QPoint(338, 24));
        for (Control button : {Control::Start, Control::Continue, Control::SetBoundary,
                               Control::Submit, Control::Hatch}) {
            // 8812.5 / 15 = 587.5, which must come out as 588: a conversion that cuts off the
            // fraction would give 587.
            QCOMPARE(window.Button(button)->x(), 588);
        }
        // Start lies in the lower slot and SetBoundary in the upper one, 88 pixels higher. The
        // indicators at y 608 sit between the two.
        QCOMPARE(window.Button(Control::Start)->y(), 656);
        QCOMPARE(window.Button(Control::SetBoundary)->y(), 568);
        QCOMPARE(window.Indicator(Control::Green)->pos(), QPoint(588, 608));
        QCOMPARE(window.Indicator(Control::Red)->pos(), QPoint(588 + 49, 608));
        window.close();
    }

    // The experimenter follows the run on the screen the subject does not see: the trial under
    // way with its block, answers and last estimate, then how each trial ended, and at the
    // end a summary with every file written that stays until closed.
    void theStatusWindowFollowsTheRunOnTheExperimentersScreen() {
        QTemporaryDir dir;
        test::WriteTestPictures(dir.path());
        const QString script = dir.filePath(QStringLiteral("two.txt"));
        test::WriteFile(script,
                        test::Script({test::Active("\\t1.txt", 1.5f, 0.1f, 1, 2, 0.01f, "warm-up"),
                                      test::Active("\\t2.txt", -1, 0, 1, 1, 1, "main")}));
        QScreen* subject = ScreenByIndexOrName(QStringLiteral("subject"));
        QScreen* lab = ScreenByIndexOrName(QStringLiteral("lab-left"));
        test::FakeDialogs dialogs;
        StartScreen welcome(
            TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}}, subject,
            &dialogs);
        QCOMPARE(welcome.ExperimenterScreen(), lab);
        // Puts the window on the wrong screen first, so that the next call has to bring it back
        // and the check below cannot pass by its default place.
        welcome.move(subject->geometry().center());  // dragged onto the subject's screen
        welcome.PlaceOnExperimenterScreen();
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        QVERIFY(lab->geometry().contains(welcome.frameGeometry().center()));
        // Asks for the window and its text anew at each call, so the checks see the status of that
        // moment.
        const auto status = [&] { return welcome.experimenterWindow()->text(); };
        welcome.SetRunHeading(QStringLiteral("Participant P007 (active), session 2"));
        int trials = 0;
        // Called once for each trial, while StartClicked is still running, and it plays the trial
        // to its end. A failed check returns from this lambda only, not from the test function.
        welcome.SetTrialWindowObserver([&](TrialWindow& window) {
            ++trials;
            QVERIFY(welcome.experimenterWindow()->isVisible());
            // The start screen's Open and Start do nothing now: it is out of sight.
            QVERIFY(!welcome.isVisible());
            QVERIFY2(status().startsWith(QStringLiteral("Participant P007 (active), session 2\n")),
                     qPrintable(status()));
            QVERIFY(lab->geometry().contains(welcome.experimenterWindow()->geometry().center()));
            QVERIFY(lab->geometry().contains(welcome.frameGeometry().center()));
            QVERIFY(
                !welcome.frameGeometry().intersects(welcome.experimenterWindow()->frameGeometry()));
            QCOMPARE(window.geometry(), subject->geometry());
            if (trials == 1) {
                QVERIFY2(status().contains(QStringLiteral("Trial 1 of 2: \"warm-up\", Active")),
                         qPrintable(status()));
                QVERIFY(status().contains(QStringLiteral("Block 1   answers 0   estimates 0")));
                QVERIFY(status().contains(
                    QStringLiteral("Log: %1").arg(dir.filePath(QStringLiteral("t1.txt")))));
                QVERIFY(status().contains(QStringLiteral("Ctrl+Shift+Q")));
                // One block only: the estimate is 4 notches of 0.05 from 0, hence the "last 0.20"
                // below. The trial has two blocks, so it stays open and the status moves on to
                // block 2.
                test::PlayActive(window, {4});
                QTRY_VERIFY2(status().contains(
                                 QStringLiteral("Block 2   answers 1   estimates 1 (last 0.20)")),
                             qPrintable(status()));
                // The second block is the last one allowed, so this ends the trial with "Nmaxblock
                // reached", the text the message handler looks for.
                test::PlayActive(window, {6});
            } else {
                QVERIFY2(status().contains(QStringLiteral("Trial 2 of 2: \"main\", Active")),
                         qPrintable(status()));
                test::PlayActive(window, {2});
            }
        });
        // FakeDialogs runs this inside ShowMessage, so the status is read while the run is held
        // between its two trials. A message at any other point of the run would fail the check.
        dialogs.onMessage = [&](const QString&) {
            QVERIFY2(status().contains(QStringLiteral("Between trials: 1 of 2 done.")),
                     qPrintable(status()));
            QVERIFY(status().contains(
                QStringLiteral("1 of 2  Active  \"warm-up\": Nmaxblock reached; log %1")
                    .arg(dir.filePath(QStringLiteral("t1.txt")))));
        };
        welcome.pathEdit()->setText(script);
        // Returns only when the whole run is over, so the checks after it see the final state.
        welcome.StartClicked();
        QCOMPARE(trials, 2);
        // No end handler: the program's own end, the summary, which stays until closed.
        ExperimenterWindow* summary = welcome.experimenterWindow();
        QVERIFY(summary->isVisible());
        QVERIFY(!welcome.isVisible());
        QVERIFY2(status().contains(QStringLiteral("The run has ended: complete (exit status 0).")),
                 qPrintable(status()));
        QVERIFY(status().contains(QStringLiteral("2 of 2  Active  \"main\": Nmaxblock reached")));
        for (const char* file : {"t1.txt", "t2.txt", "timing.csv", "two.run.json"}) {
            QVERIFY2(status().contains(dir.filePath(QLatin1String(file))), file);
        }
        // The shortcut was shown during the trial and must be gone from the summary, as no run is
        // left for it.
        QVERIFY(!status().contains(QStringLiteral("Ctrl+Shift+Q")));
        // The subject's screen shows a plain closing page, not the desktop.
        QWidget* closing = welcome.closingScreen();
        QVERIFY(closing != nullptr && closing->isVisible());
        QCOMPARE(closing->geometry(), subject->geometry());
        QVERIFY(closing->findChild<QLabel*>()->text().contains(
            QStringLiteral("Thank you. Please wait for the experimenter.")));
        // The spy has to be connected before the click, or the signal would be missed.
        QSignalSpy closed(summary, &ExperimenterWindow::closed);
        QTest::mouseClick(summary->closeButton(), Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!summary->isVisible());
        // The record names both screens and their roles.
        const QJsonObject record =
            QJsonDocument::fromJson(test::ReadFile(dir.filePath(QStringLiteral("two.run.json"))))
                .object();
        const QJsonArray screens = record[u"screens"].toArray();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens[0][u"name"].toString(), QStringLiteral("lab-left"));
        // The two roles exclude each other here: the experimenter's screen must not be marked as
        // showing trials.
        QVERIFY(screens[0][u"experimenter"].toBool() && !screens[0][u"trials"].toBool());
        QVERIFY(screens[1][u"trials"].toBool());
        QCOMPARE(screens[1][u"width"].toInt(), 1024);
    }

    // An unattended run (no error window) on two screens ends the program with the run's
    // status as soon as the run ends: the status window on the experimenter's screen does not
    // keep it waiting.
    void anUnattendedRunEndsTheProgramOnTwoScreens() {
        QTemporaryDir dir;
        test::WriteTestPictures(dir.path());
        const QString script = dir.filePath(QStringLiteral("one.txt"));
        test::WriteFile(script, test::Script({test::Active("\\t1.txt", 1.5f, 0.1f, 1, 1, 0)}));
        // This setting outlives the test function, so the guard below turns it on again even when
        // a failed check returns early.
        SetErrorWindowEnabled(false);
        const auto windowAgain = qScopeGuard([] { SetErrorWindowEnabled(true); });
        QScreen* subject = ScreenByIndexOrName(QStringLiteral("subject"));
        StartScreen welcome(
            TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}}, subject,
            nullptr);
        welcome.pathEdit()->setText(script);
        welcome.PlaceOnExperimenterScreen();
        welcome.show();
        // Only recorded in the observer and verified after the event loop has ended, in the test
        // function itself.
        bool statusShown = false;
        welcome.SetTrialWindowObserver([&](TrialWindow& window) {
            statusShown = welcome.experimenterWindow()->isVisible();
            test::PlayActive(window, {3});
        });
        // Queued with a zero delay, so the run starts inside exec() below. An exit requested
        // before the loop runs would have no effect.
        QTimer::singleShot(0, &welcome, &StartScreen::StartFromCommandLine);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the run never ends the program, this stops the loop after 20 seconds. The status 99
        // differs from the expected 0, so the test fails instead of hanging.
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(20000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(statusShown);
        // The closing "end" line shows that the trial finished by itself: a trial ended from
        // outside leaves a log without it.
        QVERIFY(test::ReadFile(dir.filePath(QStringLiteral("t1.txt"))).endsWith("end\r\n"));
    }
};

// The class is declared in this .cpp, so its generated moc code has to be included below for
// Q_OBJECT and the slots to work.
QTEST_MAIN(TwoScreensTest)
#include "TwoScreensTest.moc"
