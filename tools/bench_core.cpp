// bench-core: the core's hot paths with Google Benchmark (scripts/bench.sh runs it).

#include "core/common/NumberText.h"
#include "core/passive/DesktopPassiveTrial.h"
#include "kernel/logs/LogLines.h"
#include "kernel/trial/Stepping.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void Stepping(benchmark::State& state) {
    float value = 0.0f;
    int32_t rotation = 120;
    for (auto _ : state) {
        value = bl::StepValue(rotation, value, 10);
        // Each call starts from the last result. The rotation changes sign when that result is at
        // or beyond 8 or -8, so the steps do not all push one way.
        if (value >= 8.0f || value <= -8.0f) {
            rotation = -rotation;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(Stepping);

void ValueText(benchmark::State& state) {
    const bl::NumberFormat format = bl::NumberFormat::English();
    double value = -8.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bl::ValueText(value, format));
        // Runs through about 320 values from -8 to 8 and starts again, so the figure covers many
        // different texts.
        value = value > 8.0 ? -8.0 : value + 0.05;
    }
}
BENCHMARK(ValueText);

void LogLine(benchmark::State& state) {
    const std::string valueText = "1.25";
    int32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        benchmark::DoNotOptimize(bl::loglines::ActiveScroll(valueText, tick, tick));
    }
}
BENCHMARK(LogLine);

void LoadReplay32000Rows(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray script = "x 1.5\r\nepsilon 0.1\r\nNq 3\r\nNmaxblock 10\r\ndelta 0.3\r\n";
    for (int i = 0; i < 32000; ++i) {
        // Nine scroll rows, then a query: rows 0 to 8 scroll, row 9 asks. That makes 28800 scrolls
        // and 3200 queries, each with its row number in both last columns.
        script += i % 10 == 9 ? QByteArray("query 1.25 0 ") + QByteArray::number(i) + ' ' +
                                    QByteArray::number(i) + "\r\n"
                              : QByteArray("scroll 1.25 ") + QByteArray::number(i) + ' ' +
                                    QByteArray::number(i) + "\r\n";
    }
    QFile file(dir.filePath(QStringLiteral("r.txt")));
    file.open(QIODevice::WriteOnly);
    file.write(script);
    // Closing writes out what QFile still buffers, so the trial finds the whole recording.
    file.close();
    bl::TrialParameters p;
    p.logFile = "/p.txt";
    p.replayFile = "/r.txt";
    for (auto _ : state) {
        state.PauseTiming();
        // Takes away the log of the round before with the clock stopped, so each round starts
        // without one.
        QFile::remove(dir.filePath(QStringLiteral("p.txt")));
        bl::NullTrialScreen view;
        bl::DesktopPassiveTrial trial(
            view,
            bl::TrialEnvironment{dir.path(), bl::NumberFormat::English(), nullptr, {}, {}, {}});
        trial.Prepare();
        state.ResumeTiming();
        // The timed part is Start, the row count and the destruction of the trial and its view at
        // the end of the round; building and preparing them is left out.
        trial.Start(p);
        benchmark::DoNotOptimize(trial.table().rowCount());
    }
}
BENCHMARK(LoadReplay32000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
