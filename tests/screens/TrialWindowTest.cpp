#include "core/trial/Layout.h"
#include "screens/TrialWindow.h"

#include <QEvent>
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

  private:
    // An active trial (x 1, Nq 1, Nmaxblock 5) shown and exposed.
    static bool OpenActive(TrialWindow& window, const QByteArray& log) {
        TrialParameters p;
        p.condition = "Active";
        p.logFile = log;
        p.x = 1;
        p.Nq = 1;
        p.Nmaxblock = 5;
        window.Open(p);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        WriteTestPictures(dir.path());
        env = TrialEnvironment{dir.path(), NumberFormat::English(), nullptr, {}, {}, {}};
    }

    void activeScreenLayoutAndPictureBox() {
        TrialWindow window(TrialKind::Active, env, nullptr, nullptr);
        TrialParameters p;
        p.condition = "Active";
        p.logFile = "\\layout.txt";
        p.x = 1;
        p.Nq = 1;
        p.Nmaxblock = 5;
        window.Open(p);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window.geometry(), screen);
        QCOMPARE(window.windowTitle(), QStringLiteral("Active"));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);

        QPushButton* query = window.Button(Control::Hatch);
        const float screenTwips = static_cast<float>(screen.width()) * 15.0f;
        QCOMPARE(query->x(), TwipsToPixels((screenTwips - 1575.0f) / 2.0f));
        QCOMPARE(window.Button(Control::SetBoundary)->pos().x(), query->x());
        QCOMPARE(window.Button(Control::Continue)->x(), window.Button(Control::Submit)->x());
        QCOMPARE(window.Indicator(Control::Green)->x(), query->x());
        QCOMPARE(window.Indicator(Control::Red)->x(), query->x() + 49);
        QCOMPARE(window.Indicator(Control::Red)->size(), QSize(49, 41));
        QVERIFY(!window.Indicator(Control::Red)->pixmap().isNull());
        QCOMPARE(query->text(), QStringLiteral("Hatch!"));
        QVERIFY(!window.Button(Control::SetBoundary)->isVisible());

        // The picture box is centred once by its design width, then takes each picture's
        // size from the same left edge.
        QLabel* picture = window.Picture();
        const int left = TwipsToPixels((screenTwips - 9060.0f) / 2.0f);
        QCOMPARE(picture->pos(), QPoint(left, 24));
        QCOMPARE(picture->size(), QSize(40 + 160 % 7, 30));
        WheelOverPicture(window, 1);
        QCOMPARE(picture->pos(), QPoint(left, 24));
        QCOMPARE(picture->size(), QSize(40 + 161 % 7, 30));
        // A wheel turn beside the picture changes nothing.
        SendWheel(&window, picture->mapToGlobal(QPoint(-20, -5)), 120);
        QCOMPARE(window.controller().valueText(), std::string("0.05"));

        // A close request (Alt+F4, the title bar) is ignored: the trial goes on.
        QVERIFY(!window.close());
        QVERIFY(!window.finished());
        QVERIFY(window.isVisible());
        WheelOverPicture(window, 1);
        QCOMPARE(window.controller().valueText(), std::string("0.10"));
        // Ended from outside the trial: its log has no "end".
        window.EndTrial();
        QVERIFY(window.finished());
        QCOMPARE(Lines(dir.filePath(QStringLiteral("layout.txt"))).last().left(12),
                 QStringLiteral("scroll 0.10 "));
    }

    // A picture with transparent parts shows the window's background through them, as the
    // first picture without any does: never what was painted there before.
    void aTransparentPictureShowsTheWindowBeneath() {
        QTemporaryDir own;
        WriteTestPictures(own.path());
        QImage clear(40, 30, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        for (int y = 0; y < 30; ++y) {
            for (int x = 20; x < 40; ++x) {
                clear.setPixel(x, y, qRgb(200, 0, 0));
            }
        }
        // A PNG under the picture's name: the reader goes by what the file holds.
        QVERIFY(clear.save(PicturePath(own.path(), "0.05"), "PNG"));
        TrialEnvironment ownEnv = env;
        ownEnv.experimentFolder = own.path();
        TrialWindow window(TrialKind::Active, ownEnv, nullptr, nullptr);
        QVERIFY(OpenActive(window, "\\transparent.txt"));
        WheelOverPicture(window, 1);
        QCOMPARE(window.controller().valueText(), std::string("0.05"));
        const QImage shown = window.grab().toImage();
        const QPoint corner = window.Picture()->pos();
        QCOMPARE(QColor(shown.pixel(corner + QPoint(5, 15))),
                 window.palette().color(QPalette::Window));
        QCOMPARE(QColor(shown.pixel(corner + QPoint(30, 15))), QColor(200, 0, 0));
        window.EndTrial();
    }

    // A wheel step shows its picture and asks for its neighbours: their decodes begin only
    // after the shown picture's repaint, so that they never take the CPU from it.
    void neighboursAreDecodedAfterTheRepaint() {
        TrialWindow window(TrialKind::Active, env, nullptr, nullptr);
        QVERIFY(OpenActive(window, "\\neighbours.txt"));
        // The first picture's neighbours decoded (their decodes begin a moment after its
        // repaint), none under way.
        QTRY_VERIFY(window.pictureCache().bytesHeld() > 0);
        QTRY_COMPARE(window.pictureCache().decodesRunning(), 0);
        QTest::qWait(50);
        struct PaintWatch : QObject {
            const PictureCache* cache = nullptr;
            int paints = 0;
            int decodesAtPaint = -1;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && decodesAtPaint < 0) {
                    ++paints;
                    decodesAtPaint = cache->decodesRunning();
                }
                return false;
            }
        } watch;
        watch.cache = &window.pictureCache();
        window.Picture()->installEventFilter(&watch);
        SendWheel(&window, window.Picture()->mapToGlobal(QPoint(5, 5)), 120);
        QCOMPARE(window.pictureCache().decodesRunning(), 0);  // nothing began before the paint
        QTRY_VERIFY(watch.paints > 0);
        QCOMPARE(watch.decodesAtPaint, 0);
        QTRY_VERIFY(window.pictureCache().decodesRunning() > 0 ||
                    window.pictureCache().bytesHeld() > 0);
        window.EndTrial();
    }

    // A trial that ends right after a picture was set (a replayed row, a last wheel step)
    // paints it before its window goes: the subject sees the last picture.
    void theLastPictureIsPaintedBeforeTheWindowGoes() {
        TrialWindow window(TrialKind::Active, env, nullptr, nullptr);
        QVERIFY(OpenActive(window, "\\last.txt"));
        QTest::qWait(50);
        struct Watch : QObject {
            QObject* picture = nullptr;
            int paints = 0;
            int paintsWhenHidden = -1;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (watched == picture && event->type() == QEvent::Paint) {
                    ++paints;
                } else if (watched != picture && event->type() == QEvent::Hide &&
                           paintsWhenHidden < 0) {
                    paintsWhenHidden = paints;
                }
                return false;
            }
        } watch;
        watch.picture = window.Picture();
        window.Picture()->installEventFilter(&watch);
        window.installEventFilter(&watch);
        SendWheel(&window, window.Picture()->mapToGlobal(QPoint(5, 5)), 120);
        QCOMPARE(watch.paints, 0);  // its repaint is only asked for
        window.EndTrial();          // at once, as after the last replayed row
        QVERIFY(window.finished());
        QVERIFY(watch.paintsWhenHidden >= 1);
    }

    void passiveScreenWaitsForStart() {
        TrialWindow window(TrialKind::Passive, env, nullptr, nullptr);
        TrialParameters p;
        p.logFile = "\\never.txt";
        p.replayFile = "\\never-replay.txt";
        window.Open(p);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Passive"));
        QVERIFY(window.Button(Control::Start)->isVisible());
        for (Control c :
             {Control::Continue, Control::SetBoundary, Control::Submit, Control::Hatch}) {
            QVERIFY(!window.Button(c)->isVisible());
        }
        QCOMPARE(window.Button(Control::Start)->x(), window.Button(Control::Continue)->x());
        QCOMPARE(window.Button(Control::SetBoundary)->x(), window.Button(Control::Hatch)->x());
        WheelOverPicture(window, 3);
        QVERIFY(window.Picture()->pixmap().isNull());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("never.txt"))));
        window.close();
    }

  private:
    QTemporaryDir dir;
    TrialEnvironment env;
};

QTEST_MAIN(TrialWindowTest)
#include "TrialWindowTest.moc"
