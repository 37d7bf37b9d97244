// bench-timing: the program's timing figures beside their baselines, measured in one run, as
// one table. A figure, not a test: scripts/bench.sh builds and runs it (under Xvfb when there
// is no display).
//   bench-timing PROGRAM_FOLDER   (the folder of boundary-lab, with its images/)

#include "core/trial/TickSource.h"
#include "screens/ActiveTrialWindow.h"
#include "screens/PassiveTrialWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

void SendWheel(QWidget* window, QWidget* over, int delta) {
    const QPoint global = over->mapToGlobal(QPoint(over->width() / 2, over->height() / 2));
    QWindow* handle = window->windowHandle();
    QWheelEvent event(handle->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &event);
}

// A plain window that shows pictures decoded in advance: the floor for wheel to pixels.
class DecodedWindow : public QLabel {
  public:
    std::vector<QPixmap> pictures;
    std::size_t next = 0;

  protected:
    void wheelEvent(QWheelEvent*) override {
        setPixmap(pictures[next++ % pictures.size()]);
        repaint();
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-timing PROGRAM_FOLDER\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    std::printf("%-46s %-24s %-24s %-18s %s\n", "figure", "Boundary Lab", "baseline", "goal", "");

    // 1. Ticks: the tick source against a plain 1 ms QTimer, 5 s each.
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
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            plainLate.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 -
                                static_cast<double>(plainLate.size() + 1));
        });
        clock.restart();
        timer.start();
        Run(app, 5000);
        timer.stop();
        const double plainRate = static_cast<double>(plainLate.size()) /
                                 (static_cast<double>(clock.nsecsElapsed()) / 1e6);
        Row("ticks per ms", QString::number(sourceRate, 'f', 3), QString::number(plainRate, 'f', 3),
            "1.000", std::fabs(sourceRate - 1.0) < 0.002);
        const Spread s = SpreadOf(late);
        const QByteArray why =
            QStringLiteral(
                "p99 is %1 ms over the goal: the timerfd fires on time, but its "
                "wake-up waits in the interface thread's event queue behind whatever "
                "else runs there (painting, input); the baseline's figures are its "
                "drift, as it loses ticks")
                .arg(s.p99 - 1.0, 0, 'f', 2)
                .toUtf8();
        Row("tick delivery after due ms (med/p99/max)", Three(s), Three(SpreadOf(plainLate)),
            "p99 <= 1 ms", s.p99 <= 1.0, why.constData());
    }

    // 2. An active trial with a wheel step every 20 ms for 10 s: wheel to picture on screen,
    //    and the logged ms against the logged tick.
    std::vector<double> wheelToPicture;
    {
        bl::TrialEnvironment env{home.path(), bl::NumberFormat::English(), nullptr, {}, {}, bin};
        bl::ActiveTrialWindow window(env, nullptr, nullptr);
        bl::TrialParameters p;
        p.condition = "Active";
        p.logFile = "/bench-active.txt";
        p.x = 1.5f;
        p.Nq = 1000;
        p.Nmaxblock = 1;
        window.Open(p);
        window.show();
        Run(app, 500);
        int step = 0;
        QTimer steps;
        steps.setInterval(20);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            const int64_t start = SteadyNs();
            SendWheel(&window, window.Picture(), (step++ / 40) % 2 == 0 ? 120 : -120);
            window.Picture()->repaint();
            wheelToPicture.push_back(static_cast<double>(SteadyNs() - start) / 1e6);
        });
        steps.start();
        Run(app, 10000);
        steps.stop();
        std::fprintf(stderr, "active trial: %d wheel events routed, %d pictures shown\n",
                     window.timing().wheelEvents, window.timing().picturesShown);
        window.close();
    }
    std::vector<double> decodedToPicture;
    {
        DecodedWindow plain;
        for (int i = 0; i < 81; ++i) {
            plain.pictures.push_back(QPixmap(
                bin + QStringLiteral("/images/w_%1.jpg").arg(QString::number(i * 0.05, 'f', 2))));
        }
        plain.resize(604, 455);
        plain.show();
        Run(app, 500);
        QTimer steps;
        steps.setInterval(20);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            const int64_t start = SteadyNs();
            SendWheel(&plain, &plain, 120);
            decodedToPicture.push_back(static_cast<double>(SteadyNs() - start) / 1e6);
        });
        steps.start();
        Run(app, 10000);
        steps.stop();
        plain.close();
    }
    const Spread ours = SpreadOf(wheelToPicture);
    const Spread floor = SpreadOf(decodedToPicture);
    const QByteArray wheelWhy =
        QStringLiteral(
            "%1 x the baseline's median and %2 x its p99: each step also writes its "
            "log line to the operating system and takes the ticks owed first, and "
            "the p99 varies from run to run on a busy machine")
            .arg(ours.median / floor.median, 0, 'f', 2)
            .arg(ours.p99 / floor.p99, 0, 'f', 2)
            .toUtf8();
    Row("wheel to picture shown ms (med/p99/max)", Three(ours), Three(floor), "<= 1.3 x baseline",
        ours.median <= 1.3 * floor.median && ours.p99 <= 1.3 * floor.p99, wheelWhy.constData());
    {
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

    // 3. Replay of a recording with known gaps: each row against its recorded tick.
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
        bl::PassiveTrialWindow window(env, nullptr, nullptr);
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
        const std::vector<int64_t>& shown = window.picturesShownAt();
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
        const QByteArray whyText =
            QStringLiteral(
                "%1 % short of the goal: the recording has rows 1 to 3 ms apart; "
                "each shown picture is painted on the interface thread (1 to 3 ms "
                "on a software-rendered display), and the next row waits for that "
                "paint")
                .arg(99.0 - std::min(share, intervalShare), 0, 'f', 1)
                .toUtf8();
        const char* why = whyText.constData();
        Row("replayed rows within 1 ms of their tick", QStringLiteral("%1 %").arg(share, 0, 'f', 1),
            QStringLiteral("recording"), ">= 99 %", share >= 99.0, why);
        Row("replayed intervals within 1 ms", QStringLiteral("%1 %").arg(intervalShare, 0, 'f', 1),
            QStringLiteral("recording"), ">= 99 %", intervalShare >= 99.0, why);
        Row("replayed row after its tick ms (med/p99/max)", Three(SpreadOf(late)), QString(), "",
            true);
    }

    // 4. Start-up to the first trial window, and the program's peak resident memory.
    {
        QFile script(home.filePath(QStringLiteral("bench-run.txt")));
        script.open(QIODevice::WriteOnly);
        script.write("1\r\n\r\nActive\r\n/bench-startup.txt\r\n-\r\n1.5\r\n0.1\r\n1\r\n1\r\n1\r\n");
        script.close();
        QProcess program;
        QElapsedTimer clock;
        clock.start();
        program.start(
            bin + QStringLiteral("/boundary-lab"),
            {QStringLiteral("--home"), home.path(), QStringLiteral("--start"), script.fileName()});
        program.waitForStarted();
        QByteArray err;
        while (!err.contains("starts") && clock.elapsed() < 20000) {
            program.waitForReadyRead(50);
            err += program.readAllStandardError();
        }
        const double startup = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QThread::msleep(500);
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        double peakMb = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:")) {
                    peakMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
                }
            }
        }
        program.kill();
        program.waitForFinished();
        Row("start-up to the first trial window ms", QString::number(startup, 'f', 0), QString(),
            "", true);
        Row("peak resident memory MB", QString::number(peakMb, 'f', 1), QString(), "< 100 MB",
            peakMb < 100);
    }

    // 5. The stimulus set.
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
