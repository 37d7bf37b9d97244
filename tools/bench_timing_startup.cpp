// bench-timing's start-up figures: the program started to its first trial window beside a
// minimal Qt window started the same way (empty, and with a line of text and a button), each
// stage as the program says it reached it and the window mapped as the X server says, and the
// program's peak resident memory.

#include "bench_timing.h"

#include "core/common/StartupTimes.h"
#include "core/pilot/ExperimentCheck.h"
#include "screens/StimulusPicture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#ifdef BL_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace bench {

namespace {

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

// Each stage's times, by the name the program gives it ("(total)": until it said it was done;
// "(mapped)": its last window mapped).
using Stages = std::map<QString, std::vector<double>>;

// Starts `program` with `arguments`: each program says when it reached each stage, from its
// main (BL_STARTUP_TIMES); a run lasts until it says `done`. `peakMb`, if given, gets its peak
// resident memory.
void StartUp(const QString& program, const QStringList& arguments, const char* done, Stages& stages,
             double* peakMb) {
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
}

// The starts of the program and of the two plain windows: each run's stages and those of all
// runs together, and the program's peak memory.
struct StartRuns {
    Stages ours;
    Stages minimal;
    Stages withText;
    std::vector<Stages> oursRuns = std::vector<Stages>(kRuns);
    std::vector<Stages> withTextRuns = std::vector<Stages>(kRuns);
    std::vector<Stages> minimalRuns = std::vector<Stages>(kRuns);
    double peakMb = 0;
};

// Runs of five starts of each program, interleaved; the stages from all of them.
StartRuns RunStarts(const Bench& bench, const QString& script) {
    const QTemporaryDir& home = bench.home;
    StartRuns r;
    const QString self = QCoreApplication::applicationFilePath();
    for (int round = 0; round < kRuns; ++round) {
        for (int run = 0; run < 5; ++run) {
            QFile::remove(home.filePath(QStringLiteral("bench-startup.txt")));
            StartUp(bench.bin + QStringLiteral("/boundary-lab"),
                    {QStringLiteral("--home"), home.path(), QStringLiteral("--no-error-window"),
                     QStringLiteral("--start"), script},
                    "trial window up", r.oursRuns[round],
                    round == 0 && run == 0 ? &r.peakMb : nullptr);
            StartUp(self, {QStringLiteral("--minimal-window")}, "window up", r.minimalRuns[round],
                    nullptr);
            StartUp(self, {QStringLiteral("--minimal-window"), QStringLiteral("--with-text")},
                    "window up", r.withTextRuns[round], nullptr);
        }
        for (const auto& [all, one] :
             {std::pair{&r.ours, &r.oursRuns[round]}, std::pair{&r.minimal, &r.minimalRuns[round]},
              std::pair{&r.withText, &r.withTextRuns[round]}}) {
            for (const auto& [stage, times] : *one) {
                (*all)[stage].insert((*all)[stage].end(), times.begin(), times.end());
            }
        }
    }
    return r;
}

// The median time of a stage; no number when no start reached it.
double At(const Stages& stages, const char* name) {
    const auto found = stages.find(QLatin1String(name));
    return found == stages.end() ? std::nan("") : SpreadOf(found->second).median;
}

// Where the program's start-up goes, stage by stage, beside the plain windows'; `checkMs` the
// check at Start timed alone.
QByteArray StagesWhy(const StartRuns& r, double checkMs) {
    const double startup = At(r.ours, "(total)");
    const double floorMs = At(r.minimal, "(total)");
    const double application = At(r.ours, "application");
    const double windowSystem = At(r.ours, "window system found");
    const double screen = At(r.ours, "start screen up");
    const double checked = At(r.ours, "checked");
    const double starts = At(r.ours, "trial starts");
    const double made = At(r.ours, "trial window made");
    const double opened = At(r.ours, "trial opened");
    const double recorded = At(r.ours, "run record written");
    const double up = At(r.ours, "trial window up");
    const double floorApplication = At(r.minimal, "application");
    const double floorUp = At(r.minimal, "window up");
    const double textApplication = At(r.withText, "application");
    const double textUp = At(r.withText, "window up");
    return QStringLiteral(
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
}

// On the screen, as the X server says: the trial window's MapNotify against the plain
// window with a line of text and a button (any window with words pays for the fonts),
// and the empty one.
void MappedRows(const StartRuns& r, const QString& loadAfterStarts, const QByteArray& why) {
    const double mapped = At(r.ours, "(mapped)");
    const double textMapped = At(r.withText, "(mapped)");
    const double floorMapped = At(r.minimal, "(mapped)");
    std::vector<double> mappedRuns;
    std::vector<double> textMappedRuns;
    std::vector<double> ratios;
    for (int round = 0; round < kRuns; ++round) {
        mappedRuns.push_back(At(r.oursRuns[round], "(mapped)"));
        textMappedRuns.push_back(At(r.withTextRuns[round], "(mapped)"));
        ratios.push_back(mappedRuns.back() / textMappedRuns.back());
    }
    if (!std::isfinite(mapped) || !std::isfinite(textMapped)) {
        return;
    }
    Row("start-up to the trial window mapped ms, runs", EachRun(mappedRuns, 0),
        EachRun(textMappedRuns, 0), "<= 1.2 x text window",
        std::all_of(ratios.begin(), ratios.end(), [](double ratio) { return ratio <= 1.2; }),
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
    Row("  the same, x the window with text, runs", EachRun(ratios, 2), QString(), "", true);
}

}  // namespace

// 5. Start-up to the first trial window beside a minimal Qt window started the same way,
//    and the program's peak resident memory.
void MeasureStartUp(const Bench& bench) {
    QFile script(bench.home.filePath(QStringLiteral("bench-run.txt")));
    script.open(QIODevice::WriteOnly);
    script.write("1\r\n\r\nActive\r\n/bench-startup.txt\r\n-\r\n1.5\r\n0.1\r\n1\r\n1\r\n1\r\n");
    script.close();
    const StartRuns r = RunStarts(bench, script.fileName());
    const QString loadAfterStarts = LoadAverage();
    const double startup = At(r.ours, "(total)");
    const double floorMs = At(r.minimal, "(total)");
    const double textMs = At(r.withText, "(total)");
    // The check at Start, timed here on the same script and pictures.
    const double checkMs =
        MedianUs(5,
                 [&](int) {
                     (void)bl::CheckExperiment(
                         script.fileName(),
                         bl::CheckOptions{bench.home.path(), bl::NumberFormat::English(),
                                          bl::PictureDecodeProblem, bench.bin});
                 }) /
        1000.0;
    const QByteArray why = StagesWhy(r, checkMs);
    MappedRows(r, loadAfterStarts, why);
    Row("start-up to the program's 'window up' ms", QString::number(startup, 'f', 0),
        QString::number(floorMs, 'f', 0), "", true, why.constData());
    Row("  a plain window with text, start-up ms", QString::number(textMs, 'f', 0),
        QString::number(floorMs, 'f', 0), "", true);
    Row("peak resident memory MB", QString::number(r.peakMb, 'f', 1), QString(), "< 100 MB",
        r.peakMb < 100);
}

int MinimalWindowMain(int argc, char* argv[]) {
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

}  // namespace bench
