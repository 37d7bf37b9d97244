// bench-timing: the program's timing figures beside their baselines, measured in one run, as
// one table. A figure, not a test: scripts/bench.sh builds and runs it (under Xvfb when there
// is no display).
//   bench-timing PROGRAM_FOLDER   (the folder of boundary-lab, with its images/)

#include "core/common/NumberText.h"
#include "core/common/StartupTimes.h"
#include "core/logs/LogWriter.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/trial/FilePaths.h"
#include "core/trial/TickSource.h"
#include "screens/PictureCache.h"
#include "screens/StimulusPicture.h"
#include "screens/TrialWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#ifdef BL_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#endif

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifdef BL_HAVE_XTEST
// When each top-level window of a process is mapped, as the X server tells it: a MapNotify on
// the root window's substructure, for a window whose _NET_WM_PID is the process's. Read from a
// connection of its own, so the time is when the window is on the screen for the server, not
// when the program says it showed it.
class MapWatch {
  public:
    MapWatch() : display_(XOpenDisplay(nullptr)) {
        if (display_ != nullptr) {
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
            XSync(display_, False);
            pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        }
    }
    ~MapWatch() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Reads the events there are now; `at` gives the time of reading.
    void Poll(long pid, const std::function<double()>& at) {
        while (display_ != nullptr && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && PidOf(event.xmap.window) == pid) {
                maps_.push_back(at());
            }
        }
    }
    const std::vector<double>& maps() const { return maps_; }

  private:
    long PidOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            if (items == 1 && format == 32) {
                pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
            }
            XFree(data);
        }
        return pid;
    }

    Display* display_;
    Atom pidAtom_ = None;
    std::vector<double> maps_;
};
#endif

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    s.p99 = values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * 0.99)];
    s.max = values.back();
    return s;
}

void Row(const char* figure, const QString& ours, const QString& baseline, const char* goal,
         bool met, const char* whyNot = nullptr) {
    std::printf("%-46s %-24s %-24s %-18s %s\n", figure, ours.toLocal8Bit().constData(),
                baseline.toLocal8Bit().constData(), goal, met ? "met" : "NOT MET");
    if (!met && whyNot != nullptr) {
        std::printf("    why: %s\n", whyNot);
    }
}

// The goals that other programs' work can tip over are measured this many times, each run
// printed, and met only when every run meets them.
constexpr int kRuns = 3;

// The machine's load average over the last minute, as the kernel counts it: other programs
// (builds beside the bench) make the figures noisy, and this says how busy it was.
QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("unknown");
    }
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

// "a / b / c" of the runs' figures.
QString EachRun(const std::vector<double>& values, int decimals) {
    QStringList each;
    for (const double v : values) {
        each << QString::number(v, 'f', decimals);
    }
    return each.join(QStringLiteral(" / "));
}

QString Three(const Spread& s) {
    return QStringLiteral("%1 / %2 / %3")
        .arg(s.median, 0, 'f', 2)
        .arg(s.p99, 0, 'f', 2)
        .arg(s.max, 0, 'f', 2);
}

// Runs the event loop for `ms`. A loop of its own: quitting the application would close
// its windows.
void Run(QCoreApplication&, int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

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

// The time a piece of work takes, in microseconds: the median of `rounds` timings.
template <typename Work>
double MedianUs(int rounds, Work work) {
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const int64_t start = SteadyNs();
        work(i);
        us.push_back(static_cast<double>(SteadyNs() - start) / 1e3);
    }
    return SpreadOf(us).median;
}

QString PicturePath(const QString& bin, double value) {
    return bl::StimulusPicturePath(
        bin, QString::fromStdString(bl::ValueText(value, bl::NumberFormat::English())));
}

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

// One wheel step as the bench expects to see it: the button (4 up, 5 down), the screen pixel
// that changes and the colour it takes.
struct Step {
    int button = 4;
    QPoint pixel;  // in the picture
    QRgb colour = 0;
};

// Each step's times on the steady clock, in ns: the XTest click sent, the pixel changed.
struct StepTimes {
    int64_t sent = 0;
    int64_t seen = -1;  // -1: not seen within the timeout
};

// Each seen step of a window split at the wheel event's arrival in the application and the
// end of its handler (the picture set): delivery, handler, paint to the screen, in ms.
struct StageTimes {
    std::vector<double> total;
    std::vector<double> delivery;
    std::vector<double> handler;
    std::vector<double> paint;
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

#endif

// An active trial (x 1.5, one block of `nq` answers) opened and shown.
void OpenActive(bl::TrialWindow& window, const QByteArray& log, int16_t nq) {
    bl::TrialParameters p;
    p.condition = bl::TrialKindText(bl::TrialKind::Active);
    p.logFile = log;
    p.x = 1.5f;
    p.Nq = nq;
    p.Nmaxblock = 1;
    window.Open(p);
    window.show();
}

#ifdef BL_HAVE_XTEST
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

#endif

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
// Wheel click to pixel in an active trial (x 1.5, 1000 answers a block): `steps` clicked and
// watched, split into their stages; `timing`, if given, the trial's own figures.
StageTimes WheelStepsInActiveTrial(QCoreApplication& app, const QString& bin, const QString& home,
                                   const QByteArray& logName, const std::vector<Step>& steps,
                                   bl::TrialWindow::Timing* timing = nullptr) {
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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], "--busy-loop") == 0) {
        // The load of the wheel-under-load figures: one core kept busy until killed.
        volatile unsigned long spins = 0;
        for (;;) {
            spins = spins + 1;
        }
    }
    if (argc >= 2 && std::strcmp(argv[1], "--minimal-window") == 0) {
        // The start-up baseline: a Qt window of the trial window's size, shown, then told;
        // with --with-text it holds a line of text and a button, as any window with words.
        bl::MarkStartup("main");
        QApplication minimal(argc, argv);
        bl::MarkStartup("application");
        QWidget window;
        window.resize(1280, 1024);
        if (argc == 3 && std::strcmp(argv[2], "--with-text") == 0) {
            (new QLabel(QStringLiteral("File Path"), &window))->move(20, 20);
            (new QPushButton(QStringLiteral("Start"), &window))->move(20, 60);
        }
        window.show();
        QTimer::singleShot(0, [] { bl::MarkStartup("window up"); });
        QTimer::singleShot(2000, &minimal, &QApplication::quit);
        return QApplication::exec();
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-timing PROGRAM_FOLDER\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    std::printf(
        "machine: %u cores, load average %s (1 min) as the bench starts; other "
        "programs' work makes the figures noisy\n",
        std::max(1U, std::thread::hardware_concurrency()), LoadAverage().toLatin1().constData());
    std::printf("%-46s %-24s %-24s %-18s %s\n", "figure", "Boundary Lab", "baseline", "goal", "");

    // 1. Ticks: the tick source against a plain 1 ms QTimer, 5 s each. A delay is how long
    //    after it was due a tick came: for the source, after its millisecond since the start;
    //    for the timer, after 1 ms since its last timeout (its own schedule).
    {
        QElapsedTimer clock;
        std::vector<double> late;
        bl::TickSource source;
        source.SetHandler([&] {
            late.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 -
                           static_cast<double>(late.size() + 1));
        });
        clock.start();
        source.SetEnabled(true);
        Run(app, 5000);
        source.SetEnabled(false);
        const double sourceRate =
            static_cast<double>(late.size()) / (static_cast<double>(clock.nsecsElapsed()) / 1e6);
        std::vector<double> plainLate;
        int64_t last = 0;
        int timeouts = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const int64_t now = clock.nsecsElapsed();
            plainLate.push_back(static_cast<double>(now - last) / 1e6 - 1.0);
            last = now;
            ++timeouts;
        });
        clock.restart();
        timer.start();
        Run(app, 5000);
        timer.stop();
        const double plainRate =
            static_cast<double>(timeouts) / (static_cast<double>(clock.nsecsElapsed()) / 1e6);
        Row("ticks per ms", QString::number(sourceRate, 'f', 3), QString::number(plainRate, 'f', 3),
            "1.000", std::fabs(sourceRate - 1.0) < 0.002);
        const Spread s = SpreadOf(late);
        const QByteArray why =
            QStringLiteral(
                "p99 is %1 ms over the goal: the timerfd fires on time, but its "
                "wake-up waits in the interface thread's event queue behind whatever "
                "else runs there (painting, input)")
                .arg(s.p99 - 1.0, 0, 'f', 2)
                .toUtf8();
        Row("tick delay after due ms (med/p99/max)", Three(s), Three(SpreadOf(plainLate)),
            "p99 <= 1 ms", s.p99 <= 1.0, why.constData());
    }

    // 2. An idle active trial: how often its tick source wakes with nothing to do.
    {
        bl::TrialEnvironment env{home.path(), bl::NumberFormat::English(), nullptr, {}, {}, bin};
        bl::TrialWindow window(bl::TrialKind::Active, env, nullptr, nullptr);
        OpenActive(window, "/bench-idle.txt", 1);
        Run(app, 300);
        const int64_t before = window.ticks().wakeUps();
        QElapsedTimer idle;
        idle.start();
        Run(app, 3000);
        const double perSecond = static_cast<double>(window.ticks().wakeUps() - before) /
                                 (static_cast<double>(idle.elapsed()) / 1000.0);
        Row("idle active trial wake-ups per s", QString::number(perSecond, 'f', 1),
            QStringLiteral("1000 (a 1 ms timer)"), "0", perSecond < 0.5);
        window.EndTrial();
    }

    // 3. Wheel to picture on the screen, as a user sees it: an XTest wheel click (through the
    //    X server and Qt's event delivery) until the pixel that the new picture changes reads
    //    back from the screen, in an active trial and in a plain window showing the same
    //    pictures decoded in advance, one after the other in this run. 40 steps up, 40 down,
    //    over and over, a step every 25 ms.
    {
        std::vector<double> values;
        for (int i = 0; i < 400; ++i) {
            const int k = i % 80;
            values.push_back(0.05 * (k < 40 ? k + 1 : 79 - k));
        }
        std::vector<QImage> pictures;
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
#ifdef BL_HAVE_XTEST
        const bool xtest = QGuiApplication::platformName() == u"xcb";
#else
        const bool xtest = false;
#endif
        StageTimes ours;
        StageTimes floor;
        if (xtest) {
#ifdef BL_HAVE_XTEST
            ours = WheelStepsInActiveTrial(app, bin, home.path(), "/bench-active.txt", steps);
            {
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
                floor = SplitStages(times, arrivals.at, plain.shownAt);
                plain.close();
            }
#endif
        }
        if (ours.total.empty() || floor.total.empty()) {
            Row("wheel click to pixel ms (med/p99/max)", QStringLiteral("not measured"), QString(),
                "<= 1.2 x / 1.3 x", false,
                "needs an X11 display (xcb) and XTest: scripts/bench.sh runs it under Xvfb");
        } else {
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
                        ours.total.size(), steps.size(), floor.total.size());
        }
        // The handler's parts, each timed here on the same pictures.
        {
            const QString path = PicturePath(bin, 0.5);
            QLabel label;
            const QPixmap pixmap(path);
            bl::LogWriter log;
            log.Open(home.filePath(QStringLiteral("bench-lines.txt")));
            const double check =
                MedianUs(2000, [&](int) { (void)bl::PictureCache::StampOf(path); });
            const double line = MedianUs(
                2000, [&](int i) { log.AppendLine(QStringLiteral("scroll 0.50 %1 %1").arg(i)); });
            log.Close();
            const double set =
                MedianUs(300, [&](int i) { label.setPixmap(i % 2 == 0 ? pixmap : QPixmap()); });
            const double neighbours = MedianUs(2000, [&](int) {
                QStringList paths;
                double v = 0.5;
                for (int k = 0; k < 16; ++k) {
                    v += k < 8 ? 0.05 : -0.05;
                    paths << PicturePath(bin, v);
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
#ifdef BL_HAVE_XTEST
        // 3b. The wheel under load: 3000 notches at 1000 a second into an active trial, on an
        //     idle machine and with a busy loop on every core, then wheel to pixel as above
        //     with the machine busy.
        if (xtest && !ours.total.empty()) {
            const QString self = QCoreApplication::applicationFilePath();
            const Flood calm = FloodActiveTrial(app, bin, home.path(), "/bench-flood.txt", 3000);
            std::vector<Flood> loadedRuns;
            StageTimes loadedSteps;
            bl::TrialWindow::Timing loadedTiming;
            std::size_t cores = 0;
            QString loadWhileBusy;
            {
                BusyMachine machine(self);
                cores = machine.size();
                for (int run = 1; run <= kRuns; ++run) {
                    const QByteArray log =
                        "/bench-flood-loaded-" + QByteArray::number(run) + ".txt";
                    loadedRuns.push_back(
                        FloodActiveTrial(app, bin, home.path(), log.constData(), 3000));
                }
                loadWhileBusy = LoadAverage();
                loadedSteps = WheelStepsInActiveTrial(app, bin, home.path(), "/bench-loaded.txt",
                                                      steps, &loadedTiming);
            }
            std::vector<double> backlogs;
            std::vector<double> catchUps;
            QStringList logged;
            bool allMet = true;
            for (const Flood& f : loadedRuns) {
                backlogs.push_back(static_cast<double>(f.backlog));
                catchUps.push_back(f.catchUpMs);
                logged << QStringLiteral("%1/%2").arg(f.logged).arg(f.sent);
                allMet = allMet && f.backlog <= 20 && f.logged == f.sent && f.sent == 3000;
            }
            // The figures of the run that fell furthest behind say why.
            const Flood& loaded = *std::max_element(
                loadedRuns.begin(), loadedRuns.end(),
                [](const Flood& a, const Flood& b) { return a.backlog < b.backlog; });
            const QByteArray why =
                QStringLiteral(
                    "the worst of %14 runs: %1 behind with %2 busy loops (load average %15); "
                    "%3 of %4 notches shown: %5 pictures ready, %6 taken from a decode under "
                    "way, %7 read at show time (idle machine: %8 / %9 / %10); a picture took "
                    "%11 ms to show (median, max %12; idle %16, max %13): the notches wait "
                    "for the interface thread, which waits for a core behind the busy loops")
                    .arg(loaded.backlog)
                    .arg(cores)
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
                    .arg(loadWhileBusy)
                    .arg(calm.timing.medianShowMs, 0, 'f', 2)
                    .toUtf8();
            Row("1000 notches/s, busy machine: behind, runs",
                EachRun(backlogs, 0) + QStringLiteral(" behind"),
                QStringLiteral("%1 behind (idle)").arg(calm.backlog), "<= 20, all logged", allMet,
                why.constData());
            Row("  each run: catch-up ms; logged of sent", EachRun(catchUps, 0),
                QStringLiteral("%1 ms (idle)").arg(calm.catchUpMs, 0, 'f', 0), "", true);
            std::printf("    (logged: %s; idle: %zu/%zu)\n",
                        logged.join(QStringLiteral(", ")).toLatin1().constData(), calm.logged,
                        calm.sent);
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
            Row("wheel click to pixel, busy machine ms", Three(busy), Three(idle),
                "p99 <= 2 x idle", !loadedSteps.total.empty() && busy.p99 <= 2.0 * idle.p99,
                whyPixel.constData());
            Row("  X and Qt deliver the click ms", Three(busyDelivery),
                Three(SpreadOf(ours.delivery)), "", true);
            Row("  the wheel handler ms", Three(busyHandler), Three(SpreadOf(ours.handler)), "",
                true);
            Row("  paint, flush, on the screen ms", Three(busyPaint), Three(SpreadOf(ours.paint)),
                "", true);
            std::printf(
                "    (%zu of %zu steps seen; pictures %d ready, %d from a decode under "
                "way, %d read at show time)\n",
                loadedSteps.total.size(), steps.size(), loadedTiming.picturesReady,
                loadedTiming.picturesFromDecodes, loadedTiming.picturesReadAtShow);
        }
#endif
    }
    {
        // Logged ms against logged tick, over the lines of the active trial above.
        QFile log(home.filePath(QStringLiteral("bench-active.txt")));
        log.open(QIODevice::ReadOnly);
        std::vector<double> lag;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() == 4 && words[0] == "scroll") {
                lag.push_back(words[3].toDouble() - words[2].toDouble());
            }
        }
        const Spread s = SpreadOf(lag);
        std::size_t within = 0;
        for (const double d : lag) {
            within += std::fabs(d) <= 1.0;
        }
        const double share =
            lag.empty() ? 0 : 100.0 * static_cast<double>(within) / static_cast<double>(lag.size());
        Row("logged ms - logged tick (med/p99/max)", Three(s),
            QStringLiteral("%1 % within 1").arg(share, 0, 'f', 1), "99 % within 1", share >= 99.0);
    }

    // 4. Replay of a recording with known gaps: each row against its recorded tick.
    {
        const int gaps[] = {7, 13, 50, 3, 120, 1, 30, 2, 250, 9};
        QByteArray recording = "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n";
        std::vector<int> ticks;
        int tick = 0;
        for (int i = 0; i < 150; ++i) {
            tick += gaps[i % 10];
            ticks.push_back(tick);
            recording += "scroll " + QByteArray::number((i % 40) * 0.05, 'f', 2) + ' ' +
                         QByteArray::number(tick) + ' ' + QByteArray::number(tick) + "\r\n";
        }
        recording += "end\r\n";
        QFile file(home.filePath(QStringLiteral("bench-replay.txt")));
        file.open(QIODevice::WriteOnly);
        file.write(recording);
        file.close();
        bl::TrialEnvironment env{home.path(), bl::NumberFormat::English(), nullptr, {}, {}, bin};
        bl::TrialWindow window(bl::TrialKind::Passive, env, nullptr, nullptr);
        bl::TrialParameters p;
        p.logFile = "/bench-passive.txt";
        p.replayFile = "/bench-replay.txt";
        window.Open(p);
        window.show();
        Run(app, 300);
        window.Button(bl::Control::Start)->click();
        // Tick 0 of the replay is the tick source's start.
        const int64_t start = window.ticks().phaseStartNs();
        Run(app, tick + 1000);
        // The start value's picture is shown at Start, before the first row: the rows' pictures
        // are those after it.
        std::vector<int64_t> shown = window.picturesShownAt();
        if (shown.size() > ticks.size()) {
            shown.erase(shown.begin(),
                        shown.begin() + static_cast<std::ptrdiff_t>(shown.size() - ticks.size()));
        }
        std::size_t onTick = 0;
        std::size_t intervals = 0;
        std::vector<double> late;
        for (std::size_t i = 0; i < shown.size() && i < ticks.size(); ++i) {
            const double at = static_cast<double>(shown[i] - start) / 1e6;
            late.push_back(at - ticks[i]);
            onTick += std::fabs(at - ticks[i]) <= 1.0;
            if (i > 0) {
                const double interval = static_cast<double>(shown[i] - shown[i - 1]) / 1e6;
                intervals += std::fabs(interval - (ticks[i] - ticks[i - 1])) <= 1.0;
            }
        }
        const double share =
            100.0 * static_cast<double>(onTick) / static_cast<double>(ticks.size());
        const double intervalShare =
            100.0 * static_cast<double>(intervals) / static_cast<double>(ticks.size() - 1);
        // Which rows were late: those that follow the row before within 3 ms of the
        // recording, whose picture is still being painted, or others.
        std::size_t lateRows = 0;
        std::size_t lateAfterClose = 0;
        for (std::size_t i = 0; i < late.size(); ++i) {
            if (std::fabs(late[i]) > 1.0) {
                ++lateRows;
                lateAfterClose += i > 0 && ticks[i] - ticks[i - 1] <= 3 ? 1 : 0;
            }
        }
        const bl::TrialWindow::Timing shownTiming = window.timing();
        const QByteArray whyText =
            QStringLiteral(
                "%1 % short of the goal: %2 of the %3 late rows come 1 to 3 ms "
                "after the row before; a picture takes %4 ms (median, max %5 ms) "
                "to set and its paint follows on the same thread, so a row due "
                "within that paint waits for it")
                .arg(99.0 - std::min(share, intervalShare), 0, 'f', 1)
                .arg(lateAfterClose)
                .arg(lateRows)
                .arg(shownTiming.medianShowMs, 0, 'f', 2)
                .arg(shownTiming.maxShowMs, 0, 'f', 2)
                .toUtf8();
        const char* why = whyText.constData();
        Row("replayed rows within 1 ms of their tick", QStringLiteral("%1 %").arg(share, 0, 'f', 1),
            QStringLiteral("recording"), ">= 99 %", share >= 99.0, why);
        Row("replayed intervals within 1 ms", QStringLiteral("%1 %").arg(intervalShare, 0, 'f', 1),
            QStringLiteral("recording"), ">= 99 %", intervalShare >= 99.0, why);
        Row("replayed row after its tick ms (med/p99/max)", Three(SpreadOf(late)), QString(), "",
            true);
    }

    // 5. Start-up to the first trial window beside a minimal Qt window started the same way,
    //    and the program's peak resident memory.
    {
        QFile script(home.filePath(QStringLiteral("bench-run.txt")));
        script.open(QIODevice::WriteOnly);
        script.write("1\r\n\r\nActive\r\n/bench-startup.txt\r\n-\r\n1.5\r\n0.1\r\n1\r\n1\r\n1\r\n");
        script.close();
        // Each program says when it reached each stage, from its main (BL_STARTUP_TIMES);
        // a run lasts until it says `done`. Five runs of each, the medians.
        using Stages = std::map<QString, std::vector<double>>;
        const auto startUp = [](const QString& program, const QStringList& arguments,
                                const char* done, Stages& stages, double* peakMb) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("BL_STARTUP_TIMES"), QStringLiteral("1"));
            process.setProcessEnvironment(environment);
            const QByteArray doneLine = QByteArray("startup ") + done + " at ";
            QElapsedTimer clock;
#ifdef BL_HAVE_XTEST
            MapWatch watch;
#endif
            clock.start();
            process.start(program, arguments);
            process.waitForStarted();
            const auto now = [&clock] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
            QByteArray err;
            while (!err.contains(doneLine) && clock.elapsed() < 20000) {
                process.waitForReadyRead(1);
                err += process.readAllStandardError();
#ifdef BL_HAVE_XTEST
                watch.Poll(static_cast<long>(process.processId()), now);
#endif
            }
            const double ms = now();
#ifdef BL_HAVE_XTEST
            // The window the program says is up may reach the screen only after it says so:
            // the last window it maps within a second of that.
            const double grace = ms + 1000.0;
            while (watch.ok() && now() < grace) {
                process.waitForReadyRead(1);
                watch.Poll(static_cast<long>(process.processId()), now);
            }
            if (!watch.maps().empty()) {
                stages[QStringLiteral("(mapped)")].push_back(watch.maps().back());
            }
#endif
            static const QRegularExpression stage(QStringLiteral("startup (.+) at ([0-9.]+) ms"));
            for (const QString& line : QString::fromLocal8Bit(err).split(u'\n')) {
                if (const QRegularExpressionMatch m = stage.match(line); m.hasMatch()) {
                    stages[m.captured(1)].push_back(m.captured(2).toDouble());
                }
            }
            stages[QStringLiteral("(total)")].push_back(ms);
            if (peakMb != nullptr) {
                QThread::msleep(500);
                QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
                if (status.open(QIODevice::ReadOnly)) {
                    for (const QByteArray& line : status.readAll().split('\n')) {
                        if (line.startsWith("VmHWM:")) {
                            *peakMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
                        }
                    }
                }
            }
            process.kill();
            process.waitForFinished();
        };
        // Runs of five starts of each program, interleaved; the stages from all of them.
        Stages ours;
        Stages minimal;
        Stages withText;
        std::vector<Stages> oursRuns(kRuns);
        std::vector<Stages> withTextRuns(kRuns);
        std::vector<Stages> minimalRuns(kRuns);
        double peakMb = 0;
        const QString self = QCoreApplication::applicationFilePath();
        for (int round = 0; round < kRuns; ++round) {
            for (int run = 0; run < 5; ++run) {
                QFile::remove(home.filePath(QStringLiteral("bench-startup.txt")));
                startUp(bin + QStringLiteral("/boundary-lab"),
                        {QStringLiteral("--home"), home.path(), QStringLiteral("--no-error-window"),
                         QStringLiteral("--start"), script.fileName()},
                        "trial window up", oursRuns[round],
                        round == 0 && run == 0 ? &peakMb : nullptr);
                startUp(self, {QStringLiteral("--minimal-window")}, "window up", minimalRuns[round],
                        nullptr);
                startUp(self, {QStringLiteral("--minimal-window"), QStringLiteral("--with-text")},
                        "window up", withTextRuns[round], nullptr);
            }
            for (const auto& [all, one] :
                 {std::pair{&ours, &oursRuns[round]}, std::pair{&minimal, &minimalRuns[round]},
                  std::pair{&withText, &withTextRuns[round]}}) {
                for (const auto& [stage, times] : *one) {
                    (*all)[stage].insert((*all)[stage].end(), times.begin(), times.end());
                }
            }
        }
        const QString loadAfterStarts = LoadAverage();
        const auto at = [](const Stages& stages, const char* name) {
            const auto found = stages.find(QLatin1String(name));
            return found == stages.end() ? std::nan("") : SpreadOf(found->second).median;
        };
        const double startup = at(ours, "(total)");
        const double floorMs = at(minimal, "(total)");
        const double textMs = at(withText, "(total)");
        // The check at Start, timed here on the same script and pictures.
        const double checkMs =
            MedianUs(5,
                     [&](int) {
                         (void)bl::CheckExperiment(
                             script.fileName(),
                             bl::CheckOptions{home.path(), bl::NumberFormat::English(),
                                              bl::PictureDecodeProblem, bin});
                     }) /
            1000.0;
        const double application = at(ours, "application");
        const double windowSystem = at(ours, "window system found");
        const double screen = at(ours, "start screen up");
        const double checked = at(ours, "checked");
        const double starts = at(ours, "trial starts");
        const double made = at(ours, "trial window made");
        const double opened = at(ours, "trial opened");
        const double recorded = at(ours, "run record written");
        const double up = at(ours, "trial window up");
        const double floorApplication = at(minimal, "application");
        const double floorUp = at(minimal, "window up");
        const double textApplication = at(withText, "application");
        const double textUp = at(withText, "window up");
        const QByteArray why =
            QStringLiteral(
                "%1 x, %2 ms more. Medians, the program beside the plain window: %3 / %4 ms "
                "to main (the process and its libraries), %5 / %6 ms more to Qt's "
                "application object (the display, the platform plugin; of the program's, "
                "%14 ms finding the window system first), then the program's "
                "%7 ms to the start screen up (the fonts and the first text: a plain window "
                "with a line of text and a button takes %8 ms from its application object, "
                "the empty one %9 ms), %10 ms waiting for the check at Start (%11 ms of "
                "checking, run beside the start-up), %12 ms the run's set-up and %13 ms "
                "the trial window: %15 ms its widgets, %16 ms opening the trial (its log, "
                "the first picture), %17 ms the run record written whole and synced, %18 ms "
                "shown; the plain windows map one window, the program its start screen and "
                "then the trial window")
                .arg(startup / floorMs, 0, 'f', 2)
                .arg(startup - floorMs, 0, 'f', 0)
                .arg(startup - up, 0, 'f', 1)
                .arg(floorMs - floorUp, 0, 'f', 1)
                .arg(application, 0, 'f', 1)
                .arg(floorApplication, 0, 'f', 1)
                .arg(screen - application, 0, 'f', 1)
                .arg(textUp - textApplication, 0, 'f', 1)
                .arg(floorUp - floorApplication, 0, 'f', 1)
                .arg(checked - screen, 0, 'f', 1)
                .arg(checkMs, 0, 'f', 1)
                .arg(starts - checked, 0, 'f', 1)
                .arg(up - starts, 0, 'f', 1)
                .arg(windowSystem, 0, 'f', 1)
                .arg(made - starts, 0, 'f', 1)
                .arg(opened - made, 0, 'f', 1)
                .arg(recorded - opened, 0, 'f', 1)
                .arg(up - recorded, 0, 'f', 1)
                .toUtf8();
        // On the screen, as the X server says: the trial window's MapNotify against the plain
        // window with a line of text and a button (any window with words pays for the fonts),
        // and the empty one.
        const double mapped = at(ours, "(mapped)");
        const double textMapped = at(withText, "(mapped)");
        const double floorMapped = at(minimal, "(mapped)");
        std::vector<double> mappedRuns;
        std::vector<double> textMappedRuns;
        std::vector<double> ratios;
        for (int round = 0; round < kRuns; ++round) {
            mappedRuns.push_back(at(oursRuns[round], "(mapped)"));
            textMappedRuns.push_back(at(withTextRuns[round], "(mapped)"));
            ratios.push_back(mappedRuns.back() / textMappedRuns.back());
        }
        if (std::isfinite(mapped) && std::isfinite(textMapped)) {
            Row("start-up to the trial window mapped ms, runs", EachRun(mappedRuns, 0),
                EachRun(textMappedRuns, 0), "<= 1.2 x text window",
                std::all_of(ratios.begin(), ratios.end(), [](double r) { return r <= 1.2; }),
                (QStringLiteral("%1 x the window with text in the %2 runs of five starts each "
                                "(medians; load average %3 after them); over all %4 starts "
                                "%5 ms, %6 x the window with text and %7 x the empty one (%8 "
                                "ms), by X's MapNotify read on a connection of the bench's "
                                "own. ")
                     .arg(EachRun(ratios, 2))
                     .arg(kRuns)
                     .arg(loadAfterStarts)
                     .arg(5 * kRuns)
                     .arg(mapped, 0, 'f', 0)
                     .arg(mapped / textMapped, 0, 'f', 2)
                     .arg(mapped / floorMapped, 0, 'f', 2)
                     .arg(floorMapped, 0, 'f', 0)
                     .toUtf8() +
                 why)
                    .constData());
            Row("  the same, x the window with text, runs", EachRun(ratios, 2), QString(), "",
                true);
        }
        Row("start-up to the program's 'window up' ms", QString::number(startup, 'f', 0),
            QString::number(floorMs, 'f', 0), "", true, why.constData());
        Row("  a plain window with text, start-up ms", QString::number(textMs, 'f', 0),
            QString::number(floorMs, 'f', 0), "", true);
        Row("peak resident memory MB", QString::number(peakMb, 'f', 1), QString(), "< 100 MB",
            peakMb < 100);
    }

    // 6. The stimulus set.
    {
        QTemporaryDir set;
        QElapsedTimer clock;
        clock.start();
        QProcess::execute(bin + QStringLiteral("/boundary-lab-make-stimuli"),
                          {QStringLiteral("--locale"), QStringLiteral("en_US"), set.path()});
        Row("time to generate the stimulus set s",
            QString::number(static_cast<double>(clock.elapsed()) / 1000.0, 'f', 2), QString(), "",
            true);
    }
    return 0;
}
