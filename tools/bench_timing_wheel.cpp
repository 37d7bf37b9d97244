// bench-timing's wheel figures: an XTest wheel click to the changed pixel on the screen in an
// active trial beside a plain window showing the same pictures decoded in advance, split into
// its stages, and the wheel handler's parts timed alone.

#include "bench_timing.h"

#include "core/logs/LogWriter.h"
#include "screens/PictureCache.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef BL_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#endif

namespace bench {

namespace {

// A plain window that shows pictures decoded in advance, the next at each wheel event: the
// floor for wheel to pixels.
class DecodedWindow : public QLabel {
  public:
    std::vector<QPixmap> pictures;
    std::size_t next = 0;
    std::vector<int64_t> shownAt;  // when each wheel event's picture was set, steady ns

  protected:
    void wheelEvent(QWheelEvent*) override {
        setPixmap(pictures[next++ % pictures.size()]);
        update();
        shownAt.push_back(SteadyNs());
    }
};

// Where two pictures differ most: the pixel whose colour changes when the one replaces the
// other, so that its change on the screen tells that the new picture is there.
QPoint ChangedPixel(const QImage& from, const QImage& to) {
    QPoint best(-1, -1);
    int most = 0;
    for (int y = 0; y < std::min(from.height(), to.height()); y += 2) {
        for (int x = 0; x < std::min(from.width(), to.width()); x += 2) {
            const QRgb a = from.pixel(x, y);
            const QRgb b = to.pixel(x, y);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b));
            if (d > most) {
                most = d;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}

// Each step's times on the steady clock, in ns: the XTest click sent, the pixel changed.
struct StepTimes {
    int64_t sent = 0;
    int64_t seen = -1;  // -1: not seen within the timeout
};

StageTimes SplitStages(const std::vector<StepTimes>& times, const std::vector<int64_t>& arrived,
                       const std::vector<int64_t>& handled) {
    StageTimes stages;
    const auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i].seen < 0) {
            continue;
        }
        stages.total.push_back(ms(times[i].seen - times[i].sent));
        if (i < arrived.size() && i < handled.size()) {
            stages.delivery.push_back(ms(arrived[i] - times[i].sent));
            stages.handler.push_back(ms(handled[i] - arrived[i]));
            stages.paint.push_back(ms(times[i].seen - handled[i]));
        }
    }
    return stages;
}

// Records when each wheel event reaches the application, on the steady clock.
class WheelArrivals : public QObject {
  public:
    std::vector<int64_t> at;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once a click: as the window receives it (it then goes on to the widget under the
        // pointer, and maybe to its parents).
        if (event->type() == QEvent::Wheel && watched->isWindowType()) {
            at.push_back(SteadyNs());
        }
        return false;
    }
};

#ifdef BL_HAVE_XTEST
// A second connection to the X server on a thread of its own, as another program would be:
// it moves the pointer over the picture, presses the wheel with XTest as a mouse does, and
// reads the screen back until the expected pixel shows the new picture.
std::vector<StepTimes> ClickAndWatch(const std::vector<Step>& steps, QPoint pictureOnScreen,
                                     int gapMs) {
    std::vector<StepTimes> times(steps.size());
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    const Window root = DefaultRootWindow(display);
    XTestFakeMotionEvent(display, -1, pictureOnScreen.x() + 100, pictureOnScreen.y() + 100,
                         CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const int x = pictureOnScreen.x() + step.pixel.x();
        const int y = pictureOnScreen.y() + step.pixel.y();
        times[i].sent = SteadyNs();
        XTestFakeButtonEvent(display, static_cast<unsigned>(step.button), True, CurrentTime);
        XTestFakeButtonEvent(display, static_cast<unsigned>(step.button), False, CurrentTime);
        XFlush(display);
        while (SteadyNs() - times[i].sent < 1'000'000'000) {
            XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr) {
                break;
            }
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            if ((pixel & 0xFFFFFF) == (step.colour & 0xFFFFFF)) {
                times[i].seen = SteadyNs();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    XCloseDisplay(display);
    return times;
}
// ClickAndWatch on its thread while this one runs the event loop (the windows paint), then a
// moment more for the last paint.
std::vector<StepTimes> ClickAndWatchWhileRunning(QCoreApplication& app,
                                                 const std::vector<Step>& steps, QPoint origin) {
    std::vector<StepTimes> times;
    std::atomic<bool> finished = false;
    std::thread clicker([&] {
        times = ClickAndWatch(steps, origin, 25);
        finished = true;
    });
    while (!finished) {
        Run(app, 20);
    }
    clicker.join();
    Run(app, 300);
    return times;
}

// The same steps in a plain window showing the pictures decoded in advance: the floor.
StageTimes WheelStepsInPlainWindow(QCoreApplication& app, const QString& bin,
                                   const std::vector<QImage>& pictures,
                                   const std::vector<Step>& steps) {
    DecodedWindow plain;
    plain.setWindowFlags(Qt::FramelessWindowHint);
    for (const QImage& picture : pictures) {
        plain.pictures.push_back(QPixmap::fromImage(picture));
    }
    plain.setPixmap(QPixmap(PicturePath(bin, 0.0)));
    plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    plain.resize(604, 455);
    plain.move(100, 100);
    plain.show();
    Run(app, 500);
    WheelArrivals arrivals;
    app.installEventFilter(&arrivals);
    const QPoint origin = plain.mapToGlobal(QPoint(0, 0));
    const std::vector<StepTimes> times = ClickAndWatchWhileRunning(app, steps, origin);
    app.removeEventFilter(&arrivals);
    StageTimes floor = SplitStages(times, arrivals.at, plain.shownAt);
    plain.close();
    return floor;
}
#endif

// 40 steps up, 40 down, over and over, 400 in all: each step's button, the pixel its picture
// changes and the colour it takes; `pictures` gets each step's picture.
std::vector<Step> WheelSteps(const QString& bin, std::vector<QImage>& pictures) {
    std::vector<double> values;
    for (int i = 0; i < 400; ++i) {
        const int k = i % 80;
        values.push_back(0.05 * (k < 40 ? k + 1 : 79 - k));
    }
    std::vector<Step> steps;
    QImage previous(PicturePath(bin, 0.0));
    double shown = 0.0;
    for (const double value : values) {
        QImage next(PicturePath(bin, value));
        Step step;
        step.button = value > shown ? 4 : 5;
        step.pixel = ChangedPixel(previous, next);
        step.colour = next.pixel(step.pixel);
        steps.push_back(step);
        pictures.push_back(next);
        previous = next;
        shown = value;
    }
    return steps;
}

// The rows of wheel click to pixel: the trial's against the plain window's, stage by stage.
void WheelRows(const StageTimes& ours, const StageTimes& floor, std::size_t steps) {
    if (ours.total.empty() || floor.total.empty()) {
        Row("wheel click to pixel ms (med/p99/max)", QStringLiteral("not measured"), QString(),
            "<= 1.2 x / 1.3 x", false,
            "needs an X11 display (xcb) and XTest: scripts/bench.sh runs it under Xvfb");
        return;
    }
    const Spread o = SpreadOf(ours.total);
    const Spread f = SpreadOf(floor.total);
    const Spread d = SpreadOf(ours.delivery);
    const Spread h = SpreadOf(ours.handler);
    const Spread pa = SpreadOf(ours.paint);
    const Spread fd = SpreadOf(floor.delivery);
    const Spread fh = SpreadOf(floor.handler);
    const Spread fp = SpreadOf(floor.paint);
    const QByteArray why =
        QStringLiteral(
            "%1 x the plain window's median and %2 x its p99; of the median step "
            "%3 ms (plain %4) is X and Qt delivering the click, %5 ms (plain %6) "
            "the handler and %7 ms (plain %8) paint, flush and X drawing")
            .arg(o.median / f.median, 0, 'f', 2)
            .arg(o.p99 / f.p99, 0, 'f', 2)
            .arg(d.median, 0, 'f', 2)
            .arg(fd.median, 0, 'f', 2)
            .arg(h.median, 0, 'f', 2)
            .arg(fh.median, 0, 'f', 2)
            .arg(pa.median, 0, 'f', 2)
            .arg(fp.median, 0, 'f', 2)
            .toUtf8();
    Row("wheel click to pixel ms (med/p99/max)", Three(o), Three(f), "<= 1.2 x / 1.3 x",
        o.median <= 1.2 * f.median && o.p99 <= 1.3 * f.p99, why.constData());
    Row("  X and Qt deliver the click ms", Three(d), Three(fd), "", true);
    Row("  the wheel handler ms", Three(h), Three(fh), "", true);
    Row("  paint, flush, on the screen ms", Three(pa), Three(fp), "", true);
    std::printf("    (%zu of %zu steps seen in the trial, %zu in the plain window)\n",
                ours.total.size(), steps, floor.total.size());
}

// The handler's parts, each timed here on the same pictures.
void HandlerParts(const Bench& bench) {
    const QString path = PicturePath(bench.bin, 0.5);
    QLabel label;
    const QPixmap pixmap(path);
    bl::LogWriter log;
    log.Open(bench.home.filePath(QStringLiteral("bench-lines.txt")));
    const double check = MedianUs(2000, [&](int) { (void)bl::PictureCache::StampOf(path); });
    const double line =
        MedianUs(2000, [&](int i) { log.AppendLine(QStringLiteral("scroll 0.50 %1 %1").arg(i)); });
    log.Close();
    const double set =
        MedianUs(300, [&](int i) { label.setPixmap(i % 2 == 0 ? pixmap : QPixmap()); });
    const double neighbours = MedianUs(2000, [&](int) {
        QStringList paths;
        double v = 0.5;
        for (int k = 0; k < 16; ++k) {
            v += k < 8 ? 0.05 : -0.05;
            paths << PicturePath(bench.bin, v);
        }
    });
    // The cache hands over pictures converted already: no conversion is left here.
    Row("  handler parts us: check/log/set/paths",
        QStringLiteral("%1/%2/%3/%4")
            .arg(check, 0, 'f', 1)
            .arg(line, 0, 'f', 1)
            .arg(set, 0, 'f', 1)
            .arg(neighbours, 0, 'f', 1),
        QString(), "", true);
}

}  // namespace

#ifdef BL_HAVE_XTEST
StageTimes WheelStepsInActiveTrial(QCoreApplication& app, const QString& bin, const QString& home,
                                   const QByteArray& logName, const std::vector<Step>& steps,
                                   bl::TrialWindow::Timing* timing) {
    bl::TrialEnvironment env{home, bl::NumberFormat::English(), nullptr, {}, {}, bin};
    bl::TrialWindow window(bl::TrialKind::Active, env, nullptr, nullptr);
    OpenActive(window, logName, 1000);
    Run(app, 500);
    WheelArrivals arrivals;
    app.installEventFilter(&arrivals);
    const std::size_t shownBefore = window.picturesShownAt().size();
    const QPoint origin = window.Picture()->mapToGlobal(QPoint(0, 0));
    const std::vector<StepTimes> times = ClickAndWatchWhileRunning(app, steps, origin);
    app.removeEventFilter(&arrivals);
    const std::vector<int64_t>& shownAt = window.picturesShownAt();
    StageTimes stages =
        SplitStages(times, arrivals.at,
                    std::vector<int64_t>(shownAt.begin() + static_cast<std::ptrdiff_t>(shownBefore),
                                         shownAt.end()));
    if (timing != nullptr) {
        *timing = window.timing();
    }
    window.EndTrial();
    return stages;
}
#endif

// 3. Wheel to picture on the screen, as a user sees it: an XTest wheel click (through the
//    X server and Qt's event delivery) until the pixel that the new picture changes reads
//    back from the screen, in an active trial and in a plain window showing the same
//    pictures decoded in advance, one after the other in this run. 40 steps up, 40 down,
//    over and over, a step every 25 ms.
WheelToPicture MeasureWheelToPicture(const Bench& bench) {
    WheelToPicture wheel;
    std::vector<QImage> pictures;
    wheel.steps = WheelSteps(bench.bin, pictures);
#ifdef BL_HAVE_XTEST
    wheel.xtest = QGuiApplication::platformName() == u"xcb";
#endif
    StageTimes floor;
    if (wheel.xtest) {
#ifdef BL_HAVE_XTEST
        wheel.ours = WheelStepsInActiveTrial(bench.app, bench.bin, bench.home.path(),
                                             "/bench-active.txt", wheel.steps);
        floor = WheelStepsInPlainWindow(bench.app, bench.bin, pictures, wheel.steps);
#endif
    }
    WheelRows(wheel.ours, floor, wheel.steps.size());
    HandlerParts(bench);
    return wheel;
}

}  // namespace bench
