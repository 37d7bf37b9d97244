// bench-timing's wheel under load: 3000 notches at 1000 a second into an active trial, on an
// idle machine and with a busy loop on every core, and wheel to pixel with the machine busy.
// X11 with XTest only.

#include "bench_timing.h"

#ifdef BL_HAVE_XTEST

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace bench {

namespace {

// Sends `count` wheel notches over the picture, one a millisecond (40 up, 40 down, over and
// over), from a connection of its own; returns when each was sent, steady ns.
std::vector<int64_t> FloodNotches(QPoint pictureOnScreen, int count) {
    std::vector<int64_t> sent;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return sent;
    }
    XTestFakeMotionEvent(display, -1, pictureOnScreen.x() + 100, pictureOnScreen.y() + 100,
                         CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
        const unsigned button = i % 80 < 40 ? 4 : 5;
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
        sent.push_back(SteadyNs());
    }
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

// A plain busy loop on every core, each a process of its own, as another program keeping the
// machine busy would be; stopped when this goes.
class BusyMachine {
  public:
    explicit BusyMachine(const QString& self) {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            auto* process = new QProcess;
            process->start(self, {QStringLiteral("--busy-loop")});
            process->waitForStarted();
            loops_.push_back(process);
        }
        QThread::msleep(300);  // every loop spinning
    }
    ~BusyMachine() {
        for (QProcess* process : loops_) {
            process->kill();
            process->waitForFinished();
            delete process;
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;
    std::size_t size() const { return loops_.size(); }

  private:
    std::vector<QProcess*> loops_;
};

// An active trial flooded with notches: how far it fell behind and how long it took to catch
// up, from the notches sent and the pictures it showed, and how many of them it logged.
struct Flood {
    std::size_t sent = 0;
    std::size_t shown = 0;
    std::size_t logged = 0;
    std::size_t backlog = 0;  // the most notches sent and not yet shown
    double catchUpMs = 0;     // the last notch sent to its picture set
    bl::TrialWindow::Timing timing;
};

Flood FloodActiveTrial(QCoreApplication& app, const QString& bin, const QString& home,
                       const char* logName, int count) {
    Flood flood;
    {
        bl::TrialEnvironment env{home, bl::NumberFormat::English(), nullptr, {}, {}, bin};
        bl::TrialWindow window(bl::TrialKind::Active, env, nullptr, nullptr);
        OpenActive(window, logName, 1000);
        Run(app, 500);
        const std::size_t shownBefore = window.picturesShownAt().size();
        const QPoint origin = window.Picture()->mapToGlobal(QPoint(0, 0));
        std::vector<int64_t> sent;
        std::atomic<bool> finished = false;
        std::thread flooder([&] {
            sent = FloodNotches(origin, count);
            finished = true;
        });
        while (!finished) {
            Run(app, 5);
        }
        flooder.join();
        QElapsedTimer wait;
        wait.start();
        while (window.picturesShownAt().size() - shownBefore < sent.size() &&
               wait.elapsed() < 30000) {
            Run(app, 5);
        }
        const std::vector<int64_t> shown(
            window.picturesShownAt().begin() + static_cast<std::ptrdiff_t>(shownBefore),
            window.picturesShownAt().end());
        flood.sent = sent.size();
        flood.shown = shown.size();
        std::size_t done = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            while (done < shown.size() && shown[done] <= sent[i]) {
                ++done;
            }
            flood.backlog = std::max(flood.backlog, i + 1 - std::min(done, i + 1));
        }
        if (!sent.empty() && !shown.empty()) {
            flood.catchUpMs = static_cast<double>(shown.back() - sent.back()) / 1e6;
        }
        flood.timing = window.timing();
        window.EndTrial();
    }
    QFile log(home + QLatin1String(logName));
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            flood.logged += line.startsWith("scroll ") ? 1 : 0;
        }
    }
    return flood;
}

// The floods and the wheel steps with the machine busy, beside a flood with it idle.
struct UnderLoad {
    Flood calm;
    std::vector<Flood> loadedRuns;
    StageTimes loadedSteps;
    bl::TrialWindow::Timing loadedTiming;
    std::size_t cores = 0;
    QString loadWhileBusy;
};

UnderLoad RunUnderLoad(const Bench& bench, const std::vector<Step>& steps) {
    QApplication& app = bench.app;
    const QString& bin = bench.bin;
    const QString home = bench.home.path();
    UnderLoad u;
    const QString self = QCoreApplication::applicationFilePath();
    u.calm = FloodActiveTrial(app, bin, home, "/bench-flood.txt", 3000);
    BusyMachine machine(self);
    u.cores = machine.size();
    for (int run = 1; run <= kRuns; ++run) {
        const QByteArray log = "/bench-flood-loaded-" + QByteArray::number(run) + ".txt";
        u.loadedRuns.push_back(FloodActiveTrial(app, bin, home, log.constData(), 3000));
    }
    u.loadWhileBusy = LoadAverage();
    u.loadedSteps =
        WheelStepsInActiveTrial(app, bin, home, "/bench-loaded.txt", steps, &u.loadedTiming);
    return u;
}

// The floods' rows: how far each busy run fell behind, caught up and logged, beside the idle one.
void FloodRows(const UnderLoad& u) {
    const Flood& calm = u.calm;
    std::vector<double> backlogs;
    std::vector<double> catchUps;
    QStringList logged;
    bool allMet = true;
    for (const Flood& f : u.loadedRuns) {
        backlogs.push_back(static_cast<double>(f.backlog));
        catchUps.push_back(f.catchUpMs);
        logged << QStringLiteral("%1/%2").arg(f.logged).arg(f.sent);
        allMet = allMet && f.backlog <= 20 && f.logged == f.sent && f.sent == 3000;
    }
    // The figures of the run that fell furthest behind say why.
    const Flood& loaded =
        *std::max_element(u.loadedRuns.begin(), u.loadedRuns.end(),
                          [](const Flood& a, const Flood& b) { return a.backlog < b.backlog; });
    const QByteArray why =
        QStringLiteral(
            "the worst of %14 runs: %1 behind with %2 busy loops (load average %15); "
            "%3 of %4 notches shown: %5 pictures ready, %6 taken from a decode under "
            "way, %7 read at show time (idle machine: %8 / %9 / %10); a picture took "
            "%11 ms to show (median, max %12; idle %16, max %13): the notches wait "
            "for the interface thread, which waits for a core behind the busy loops")
            .arg(loaded.backlog)
            .arg(u.cores)
            .arg(loaded.shown)
            .arg(loaded.sent)
            .arg(loaded.timing.picturesReady)
            .arg(loaded.timing.picturesFromDecodes)
            .arg(loaded.timing.picturesReadAtShow)
            .arg(calm.timing.picturesReady)
            .arg(calm.timing.picturesFromDecodes)
            .arg(calm.timing.picturesReadAtShow)
            .arg(loaded.timing.medianShowMs, 0, 'f', 2)
            .arg(loaded.timing.maxShowMs, 0, 'f', 2)
            .arg(calm.timing.maxShowMs, 0, 'f', 2)
            .arg(kRuns)
            .arg(u.loadWhileBusy)
            .arg(calm.timing.medianShowMs, 0, 'f', 2)
            .toUtf8();
    Row("1000 notches/s, busy machine: behind, runs",
        EachRun(backlogs, 0) + QStringLiteral(" behind"),
        QStringLiteral("%1 behind (idle)").arg(calm.backlog), "<= 20, all logged", allMet,
        why.constData());
    Row("  each run: catch-up ms; logged of sent", EachRun(catchUps, 0),
        QStringLiteral("%1 ms (idle)").arg(calm.catchUpMs, 0, 'f', 0), "", true);
    std::printf("    (logged: %s; idle: %zu/%zu)\n",
                logged.join(QStringLiteral(", ")).toLatin1().constData(), calm.logged, calm.sent);
}

// Wheel click to pixel with the machine busy, beside the idle machine's, stage by stage.
void BusyPixelRows(const UnderLoad& u, const WheelToPicture& idleWheel) {
    const StageTimes& ours = idleWheel.ours;
    const StageTimes& loadedSteps = u.loadedSteps;
    const bl::TrialWindow::Timing& loadedTiming = u.loadedTiming;
    const Spread busy = SpreadOf(loadedSteps.total);
    const Spread idle = SpreadOf(ours.total);
    const Spread busyHandler = SpreadOf(loadedSteps.handler);
    const Spread busyDelivery = SpreadOf(loadedSteps.delivery);
    const Spread busyPaint = SpreadOf(loadedSteps.paint);
    const QByteArray whyPixel =
        QStringLiteral(
            "p99 %1 x the idle machine's; the trial's own part, the handler, has a p99 "
            "of %2 ms (idle %3) with every picture ready; the rest is the X server and "
            "Qt delivering the click (p99 %4 ms) and painting and drawing it (p99 %5 "
            "ms), threads that wait for a core behind the busy loops")
            .arg(busy.p99 / idle.p99, 0, 'f', 2)
            .arg(busyHandler.p99, 0, 'f', 2)
            .arg(SpreadOf(ours.handler).p99, 0, 'f', 2)
            .arg(busyDelivery.p99, 0, 'f', 2)
            .arg(busyPaint.p99, 0, 'f', 2)
            .toUtf8();
    Row("wheel click to pixel, busy machine ms", Three(busy), Three(idle), "p99 <= 2 x idle",
        !loadedSteps.total.empty() && busy.p99 <= 2.0 * idle.p99, whyPixel.constData());
    Row("  X and Qt deliver the click ms", Three(busyDelivery), Three(SpreadOf(ours.delivery)), "",
        true);
    Row("  the wheel handler ms", Three(busyHandler), Three(SpreadOf(ours.handler)), "", true);
    Row("  paint, flush, on the screen ms", Three(busyPaint), Three(SpreadOf(ours.paint)), "",
        true);
    std::printf(
        "    (%zu of %zu steps seen; pictures %d ready, %d from a decode under "
        "way, %d read at show time)\n",
        loadedSteps.total.size(), idleWheel.steps.size(), loadedTiming.picturesReady,
        loadedTiming.picturesFromDecodes, loadedTiming.picturesReadAtShow);
}

}  // namespace

// 3b. The wheel under load: 3000 notches at 1000 a second into an active trial, on an
//     idle machine and with a busy loop on every core, then wheel to pixel as above
//     with the machine busy.
void MeasureWheelUnderLoad(const Bench& bench, const WheelToPicture& idle) {
    const UnderLoad u = RunUnderLoad(bench, idle.steps);
    FloodRows(u);
    BusyPixelRows(u, idle);
}

}  // namespace bench

#endif
