// bench-ticks: how late the trial's tick source delivers each tick after its due millisecond,
// beside a plain 1 ms QTimer in the same run. A figure, not a test: run it by hand.
//   bench-ticks [SECONDS]

#include "core/trial/TickSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double ticksPerMs = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Figures Summarise(std::vector<double> late, double ms) {
    Figures f;
    if (late.empty()) {
        return f;
    }
    std::sort(late.begin(), late.end());
    f.ticksPerMs = static_cast<double>(late.size()) / ms;
    f.median = late[late.size() / 2];
    f.p99 = late[static_cast<std::size_t>(static_cast<double>(late.size() - 1) * 0.99)];
    f.max = late.back();
    return f;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const double seconds =
        argc > 1 ? std::max(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 5.0;
    QElapsedTimer clock;

    // The tick source: tick k is due k ms after enabling.
    std::vector<double> sourceLate;
    bl::TickSource source;
    source.SetHandler([&] {
        const double due = static_cast<double>(sourceLate.size() + 1);
        sourceLate.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 - due);
    });
    clock.start();
    source.SetEnabled(true);
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    source.SetEnabled(false);
    const Figures tick = Summarise(sourceLate, static_cast<double>(clock.nsecsElapsed()) / 1e6);

    // A plain 1 ms timer: its k-th timeout stands for tick k.
    std::vector<double> timerLate;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double due = static_cast<double>(timerLate.size() + 1);
        timerLate.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 - due);
    });
    clock.restart();
    timer.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    timer.stop();
    const Figures plain = Summarise(timerLate, static_cast<double>(clock.nsecsElapsed()) / 1e6);

    std::printf("%.0f s each                         tick source   plain 1 ms QTimer\n", seconds);
    std::printf("ticks per ms                       %11.3f   %17.3f\n", tick.ticksPerMs,
                plain.ticksPerMs);
    std::printf("delivery after due ms: median ms   %11.3f   %17.3f\n", tick.median, plain.median);
    std::printf("                       p99 ms      %11.3f   %17.3f\n", tick.p99, plain.p99);
    std::printf("                       max ms      %11.3f   %17.3f\n", tick.max, plain.max);
    return 0;
}
