#include "core/trial/Layout.h"
#include "screens/ActiveTrialWindow.h"
#include "screens/Dialogs.h"
#include "screens/PassiveTrialWindow.h"

#include "FileSupport.h"
#include "ScreenSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace bl;

// Runs on an offscreen layout of two screens: "lab-left" 1280 x 800 at 0,0 and "subject"
// 1024 x 768 at 1280,0.
class TwoScreensTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void screensAreFoundByIndexOrName() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(ScreenByIndexOrName(QStringLiteral("1"))->name(), QStringLiteral("subject"));
        QCOMPARE(ScreenByIndexOrName(QStringLiteral("subject")), QGuiApplication::screens()[1]);
        QCOMPARE(ScreenByIndexOrName(QStringLiteral("0"))->name(), QStringLiteral("lab-left"));
        QVERIFY(ScreenByIndexOrName(QStringLiteral("2")) == nullptr);
        QVERIFY(ScreenByIndexOrName(QStringLiteral("-1")) == nullptr);
        QVERIFY(ScreenByIndexOrName(QStringLiteral("projector")) == nullptr);
    }

    void aTrialScreenCoversTheChosenScreenAndCentresOnIt() {
        QTemporaryDir dir;
        test::WriteTestPictures(dir.path());
        QScreen* subject = ScreenByIndexOrName(QStringLiteral("subject"));
        ActiveTrialWindow window(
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
        QCOMPARE(window.geometry(), QRect(1280, 0, 1024, 768));
        QCOMPARE(window.Button(Control::Hatch)->x(), TwipsToPixels((1024 * 15.0f - 1575.0f) / 2));
        // The wheel over the picture on the second screen steps the value.
        test::SendWheel(&window, test::CentreOf(window.Picture()), 120);
        QCOMPARE(window.controller().valueText(), QStringLiteral("0.05"));
        window.close();
    }

    void onA1280PixelScreenThePictureAndBothSlotsAreCentred() {
        QTemporaryDir dir;
        test::WriteTestPictures(dir.path());
        PassiveTrialWindow window(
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
        QCOMPARE(window.Picture()->pos(), QPoint(338, 24));
        for (Control button : {Control::Start, Control::Continue, Control::SetBoundary,
                               Control::Submit, Control::Hatch}) {
            QCOMPARE(window.Button(button)->x(), 588);
        }
        QCOMPARE(window.Button(Control::Start)->y(), 656);
        QCOMPARE(window.Button(Control::SetBoundary)->y(), 568);
        QCOMPARE(window.Indicator(Control::Green)->pos(), QPoint(588, 608));
        QCOMPARE(window.Indicator(Control::Red)->pos(), QPoint(588 + 49, 608));
        window.close();
    }
};

QTEST_MAIN(TwoScreensTest)
#include "TwoScreensTest.moc"
