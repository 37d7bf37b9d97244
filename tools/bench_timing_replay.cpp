// bench-timing's replay figures: a recording with known gaps replayed in a passive trial's
// window, each row's picture against its recorded tick.

#include "bench_timing.h"

#include <QFile>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

namespace {

// A recording of 150 scroll rows with known gaps between them, written as the replay script
// bench-replay.txt; `ticks` gets each row's tick.
void WriteRecording(const QTemporaryDir& home, std::vector<int>& ticks) {
    const int gaps[] = {7, 13, 50, 3, 120, 1, 30, 2, 250, 9};
    QByteArray recording = "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n";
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
}

// The recording replayed: when each row's picture was shown, in steady ns, and when tick 0
// was; `timing` the trial's own figures.
std::vector<int64_t> ShownInReplay(const Bench& bench, int lastTick, int64_t& start,
                                   bl::TrialWindow::Timing& timing) {
    bl::TrialEnvironment env{bench.home.path(), bl::NumberFormat::English(), nullptr, {}, {},
                             bench.bin};
    bl::TrialWindow window(bl::TrialKind::Passive, env, nullptr, nullptr);
    bl::TrialParameters p;
    p.logFile = "/bench-passive.txt";
    p.replayFile = "/bench-replay.txt";
    window.Open(p);
    window.show();
    Run(bench.app, 300);
    window.Button(bl::Control::Start)->click();
    // Tick 0 of the replay is the tick source's start.
    start = window.ticks().phaseStartNs();
    Run(bench.app, lastTick + 1000);
    timing = window.timing();
    return window.picturesShownAt();
}

}  // namespace

// 4. Replay of a recording with known gaps: each row against its recorded tick.
void MeasureReplay(const Bench& bench) {
    std::vector<int> ticks;
    WriteRecording(bench.home, ticks);
    int64_t start = 0;
    bl::TrialWindow::Timing shownTiming;
    std::vector<int64_t> shown = ShownInReplay(bench, ticks.back(), start, shownTiming);
    // The start value's picture is shown at Start, before the first row: the rows' pictures
    // are those after it.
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
    const double share = 100.0 * static_cast<double>(onTick) / static_cast<double>(ticks.size());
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
    Row("replayed row after its tick ms (med/p99/max)", Three(SpreadOf(late)), QString(), "", true);
}

}  // namespace bench
