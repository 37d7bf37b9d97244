// bench-timing's tick figures: the tick source against a plain 1 ms timer, how often an idle
// active trial wakes, and the clock readings its log holds against its tick counts.

#include "bench_timing.h"

#include "core/trial/TickSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>

#include <cmath>
#include <vector>

namespace bench {

// 1. Ticks: the tick source against a plain 1 ms QTimer, 5 s each. A delay is how long
//    after it was due a tick came: for the source, after its millisecond since the start;
//    for the timer, after 1 ms since its last timeout (its own schedule).
void MeasureTicks(const Bench& bench) {
    QApplication& app = bench.app;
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
void MeasureIdleWakeUps(const Bench& bench) {
    QApplication& app = bench.app;
    const QString& bin = bench.bin;
    const QTemporaryDir& home = bench.home;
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

void MeasureLoggedTicks(const Bench& bench) {
    const QTemporaryDir& home = bench.home;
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

}  // namespace bench
