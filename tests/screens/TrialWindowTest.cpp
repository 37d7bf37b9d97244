#include "core/trial/Layout.h"
#include "screens/ActiveTrialWindow.h"
#include "screens/PassiveTrialWindow.h"

#include <QFileInfo>
#include <QLabel>

#include "TrialPlay.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bl;
using namespace bl::test;

// The two trial windows as a subject meets them: layout, pictures, what responds.
class TrialWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        WriteTestPictures(dir.path());
        env = TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}};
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
        QLabel* picture = form.Picture();
        const int left = TwipsToPixels((screenTwips - 9060.0f) / 2.0f);
        QCOMPARE(picture->pos(), QPoint(left, 24));
        QCOMPARE(picture->size(), QSize(40 + 160 % 7, 30));
        WheelOverPicture(form, 1);
        QCOMPARE(picture->pos(), QPoint(left, 24));
        QCOMPARE(picture->size(), QSize(40 + 161 % 7, 30));
        // A wheel turn beside the picture changes nothing.
        SendWheel(&form, picture->mapToGlobal(QPoint(-20, -5)), 120);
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

  private:
    QTemporaryDir dir;
    TrialEnvironment env;
};

QTEST_MAIN(TrialWindowTest)
#include "TrialWindowTest.moc"
