#include "core/trial/Layout.h"
#include "screens/ActiveTrialWindow.h"
#include "screens/Dialogs.h"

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
        ActiveTrialWindow form(TrialEnvironment{dir.path(), NumberFormat::English()}, subject,
                               nullptr);
        TrialParameters p;
        p.condition = "Active";
        p.logFile = "\\s.txt";
        p.Nq = 1;
        p.Nmaxblock = 1;
        form.Open(p);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.geometry(), QRect(1280, 0, 1024, 768));
        QCOMPARE(form.Button(Control::Hatch)->x(), TwipsToPixels((1024 * 15.0f - 1575.0f) / 2));
        // The wheel over the picture on the second screen steps the value.
        test::SendWheel(&form, test::CentreOf(form.Picture()), 120);
        QCOMPARE(form.controller().valueText(), QStringLiteral("0.05"));
        form.close();
    }
};

QTEST_MAIN(TwoScreensTest)
#include "TwoScreensTest.moc"
