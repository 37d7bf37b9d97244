/*
 * Checks how wheel events sent to a window arrive at a target as calls with a rotation, a position
 * and key flags. Tests send events through Qt to a shown window, the router turns them into
 * MouseWheel calls on a recorder, and the test reads the recorded list. Window, router and
 * recorder start afresh for each test, so counts begin at zero. The hit test and the key flag
 * conversion are also called directly, without an event.
 */
#include "screens/WheelRouter.h"

#include "ScreenSupport.h"

#include <QPushButton>
#include <QTest>

using namespace bl;

namespace {

struct Call {
    int32_t keys;
    int32_t rotation;
    int32_t x;
    int32_t y;
};

// Keeps the calls in the order they came, so a test can check how many there were as well as what
// each one held.
class Recorder : public WheelTarget {
  public:
    void MouseWheel(int32_t keys, int32_t rotation, int32_t x, int32_t y) override {
        calls.push_back({keys, rotation, x, y});
    }
    std::vector<Call> calls;
};

}  // namespace

class WheelRouterTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // QtTest runs this before each test function. The router comes last because it is given both
    // the window and the recorder.
    void init() {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 80, 400, 300);
        // The window is the button's parent and deletes it, hence the plain pointer.
        button = new QPushButton(QStringLiteral("Hatch!"), window.get());
        button->setGeometry(10, 10, 100, 30);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        button->setFocus();
        // Assigned in place: the recorder keeps its address and loses the calls of the test
        // before.
        recorder = Recorder();
        router = std::make_unique<WheelRouter>(window.get(), &recorder);
    }
    // The router goes first, while the window it was given still exists.
    void cleanup() {
        router.reset();
        window.reset();
    }

    void oneCallPerNotchWhateverHasTheFocus() {
        QVERIFY(button->hasFocus());
        const QPoint inside = test::CentreOf(button);
        test::SendWheel(window.get(), inside, 120);
        test::SendWheel(window.get(), inside, -120);
        QCOMPARE(recorder.calls.size(), 2u);
        QCOMPARE(recorder.calls[0].rotation, 120);
        QCOMPARE(recorder.calls[1].rotation, -120);
        // The point arrives as it was sent, not made relative to the button under it.
        QCOMPARE(recorder.calls[0].x, inside.x());
        QCOMPARE(recorder.calls[0].y, inside.y());
        QCOMPARE(recorder.calls[0].keys, 0);
        QVERIFY(router->attached());
    }

    void keyFlagsFollowTheModifiers() {
        test::SendWheel(window.get(), test::CentreOf(window.get()), 240, Qt::ControlModifier);
        test::SendWheel(window.get(), test::CentreOf(window.get()), 120,
                        Qt::ShiftModifier | Qt::ControlModifier);
        // A delta of 240 is two notches in one event and comes through as one call of 240, not as
        // two of 120.
        QCOMPARE(recorder.calls.size(), 2u);
        QCOMPARE(recorder.calls[0].keys, mousekeys::kControl);
        QCOMPARE(recorder.calls[0].rotation, 240);
        QCOMPARE(recorder.calls[1].keys, mousekeys::kControl | mousekeys::kShift);
        QCOMPARE(MouseKeysFrom(Qt::LeftButton | Qt::MiddleButton | Qt::BackButton, {}),
                 mousekeys::kLeftButton | mousekeys::kMiddleButton | mousekeys::kExtraButton1);
    }

    // A high-resolution wheel's eighths of a notch, and a touchpad's uneven pieces, come to
    // whole notches by distance, one call of 120 each; a whole notch among them is as ever.
    void piecesOfANotchAreSummedIntoWholeNotches() {
        const QPoint inside = test::CentreOf(window.get());
        // 15 pieces of 15 make 225: one notch of 120 goes out and 105 is carried over.
        for (int i = 0; i < 15; ++i) {
            test::SendWheel(window.get(), inside, 15);
        }
        QCOMPARE(recorder.calls.size(), 1u);
        QCOMPARE(recorder.calls[0].rotation, 120);
        test::SendWheel(window.get(), inside, 15);  // 16 eighths: the second notch
        QCOMPARE(recorder.calls.size(), 2u);
        QCOMPARE(recorder.calls[1].rotation, 120);
        // The sum starts at 0 again. -50, -50 and -30 reach -130: one call, -10 left. -45 and -70
        // reach -125: a second call, -5 left. The last piece ends at -20, too little for a third.
        for (const int piece : {-50, -50, -30, -45, -70, -15}) {
            test::SendWheel(window.get(), inside, piece, Qt::ShiftModifier);
        }
        QCOMPARE(recorder.calls.size(), 4u);
        QCOMPARE(recorder.calls[2].rotation, -120);
        QCOMPARE(recorder.calls[3].rotation, -120);
        QCOMPARE(recorder.calls[3].keys, mousekeys::kShift);
        test::SendWheel(window.get(), inside, -240);
        QCOMPARE(recorder.calls.size(), 5u);
        QCOMPARE(recorder.calls[4].rotation, -240);
        // Events are counted here, not calls: 15 + 1 + 6 + 1 = 23 events made 5 calls.
        QCOMPARE(router->eventsRouted(), 23);
    }

    void nothingOutsideTheWindowOrWithoutAVerticalDelta() {
        const QRect frame = window->frameGeometry();
        // The column at left + width still counts as inside, so the first one outside is a pixel
        // further.
        test::SendWheel(window.get(), QPoint(frame.left() + frame.width() + 1, frame.center().y()),
                        120);
        test::SendWheel(window.get(), test::CentreOf(window.get()), 120, Qt::NoModifier, false);
        QCOMPARE(recorder.calls.size(), 0u);
    }

    // Qt on X11 turns Alt with the wheel into a horizontal delta: the notch still counts.
    void altWithTheWheelStepsAsTheWheelDoes() {
        test::SendWheel(window.get(), test::CentreOf(window.get()), 120, Qt::AltModifier, false);
        test::SendWheel(window.get(), test::CentreOf(window.get()), -120, Qt::AltModifier, false);
        QCOMPARE(recorder.calls.size(), 2u);
        QCOMPARE(recorder.calls[0].rotation, 120);
        QCOMPARE(recorder.calls[1].rotation, -120);
        QCOMPARE(recorder.calls[0].keys, 0);  // the key flags have no bit for Alt
        // A sideways delta without Alt (a tilt wheel) still moves nothing.
        test::SendWheel(window.get(), test::CentreOf(window.get()), 120, Qt::NoModifier, false);
        QCOMPARE(recorder.calls.size(), 2u);
    }

    void theRectangleIncludesAllFourEdges() {
        const QRect frame = window->frameGeometry();
        // One more than QRect::right(): with a left of 100 and a width of 400 this is 500, where
        // right() gives 499. The hit test takes in that extra column, and the extra row at the
        // bottom.
        const int right = frame.left() + frame.width();
        const int bottom = frame.top() + frame.height();
        QVERIFY(PointInWindow(window.get(), frame.left(), frame.top()));
        QVERIFY(PointInWindow(window.get(), right, bottom));
        QVERIFY(!PointInWindow(window.get(), right + 1, bottom));
        QVERIFY(!PointInWindow(window.get(), frame.left() - 1, frame.top()));
        const QPoint buttonTopLeft = button->mapToGlobal(QPoint(0, 0));
        // The button is 100 by 30, so an offset of 100, 30 is its far corner and 101 is just past
        // it.
        QVERIFY(PointInWindow(button, buttonTopLeft.x() + 100, buttonTopLeft.y() + 30));
        QVERIFY(!PointInWindow(button, buttonTopLeft.x() + 101, buttonTopLeft.y()));
    }

    void afterDetachNothingIsRouted() {
        router->Detach();
        test::SendWheel(window.get(), test::CentreOf(window.get()), 120);
        QCOMPARE(recorder.calls.size(), 0u);
        QVERIFY(!router->attached());
    }

  private:
    std::unique_ptr<QWidget> window;
    std::unique_ptr<WheelRouter> router;
    QPushButton* button = nullptr;
    Recorder recorder;
};

// Makes a main with a QApplication that runs the private slots as tests. The moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WheelRouterTest)
#include "WheelRouterTest.moc"
