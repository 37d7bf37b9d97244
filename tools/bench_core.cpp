// bench-core: the core's hot paths with Google Benchmark (scripts/bench.sh runs it).

#include "core/common/NumberText.h"
#include "core/desktop/DesktopTrial.h"
#include "kernel/learners/IdealLearner.h"
#include "kernel/logs/LogLines.h"
#include "kernel/trial/Stepping.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void Stepping(benchmark::State& state) {
    float value = 0.0f;
    int32_t rotation = 120;
    for (auto _ : state) {
        value = bl::StepValue(rotation, value, 10);
        if (value >= 8.0f || value <= -8.0f) {
            rotation = -rotation;
        }
        benchmark::DoNotOptimize(value);
    }
}

void ValueText(benchmark::State& state) {
    const bl::NumberFormat format = bl::NumberFormat::English();
    double value = -8.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bl::ValueText(value, format));
        value = value > 8.0 ? -8.0 : value + 0.05;
    }
}

void LogLine(benchmark::State& state) {
    const std::string valueText = "1.25";
    int32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        benchmark::DoNotOptimize(bl::loglines::ActiveScroll(valueText, tick, tick));
    }
}

void LoadReplay32000Rows(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray script = "x 1.5\r\nepsilon 0.1\r\nNq 3\r\nNmaxblock 10\r\ndelta 0.3\r\n";
    for (int i = 0; i < 32000; ++i) {
        script += i % 10 == 9 ? QByteArray("query 1.25 0 ") + QByteArray::number(i) + ' ' +
                                    QByteArray::number(i) + "\r\n"
                              : QByteArray("scroll 1.25 ") + QByteArray::number(i) + ' ' +
                                    QByteArray::number(i) + "\r\n";
    }
    QFile file(dir.filePath(QStringLiteral("r.txt")));
    file.open(QIODevice::WriteOnly);
    file.write(script);
    file.close();
    bl::TrialParameters p;
    p.logFile = "/p.txt";
    p.replayFile = "/r.txt";
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(dir.filePath(QStringLiteral("p.txt")));
        bl::NullTrialView view;
        bl::DesktopTrial trial(
            bl::TrialKind::Passive, view,
            bl::TrialEnvironment{dir.path(), bl::NumberFormat::English(), nullptr, {}, {}, {}});
        trial.Open(p);
        state.ResumeTiming();
        trial.Click(bl::Control::Start);
        benchmark::DoNotOptimize(trial.passive()->table().rowCount());
    }
}

// The ideal bisection learner over 20 answers of Nq 1, x taken in turn over the whole scale, at
// epsilon 0, 0.05, 0.1 and 0.2 (the argument, in hundredths): the time of a run, and the share
// of runs whose last estimate is exactly on x.
void IdealBisection(benchmark::State& state) {
    const double epsilon = static_cast<double>(state.range(0)) / 100.0;
    int runs = 0;
    int exact = 0;
    for (auto _ : state) {
        const int x = -800 + 5 * (runs % 321);
        const std::vector<int> errors = bl::IdealLearnerRun(bl::IdealQueries::Bisection, x, epsilon,
                                                            1, 20, static_cast<uint64_t>(runs) + 1);
        exact += errors.back() == 0 ? 1 : 0;
        ++runs;
    }
    state.counters["exact_share"] = static_cast<double>(exact) / std::max(runs, 1);
}

// The longest trial a study designs, 800 answers (Nq 1, Nmaxblock 800) at epsilon 0.05: the
// belief's weights grow to thousands of bits.
void IdealBisection800Answers(benchmark::State& state) {
    uint64_t seed = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bl::IdealLearnerRun(bl::IdealQueries::Bisection, 125, 0.05, 1, 800, seed++));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registered here rather than by BENCHMARK(), which keeps each registration in a variable
    // of the program's own.
    benchmark::RegisterBenchmark("Stepping", Stepping);
    benchmark::RegisterBenchmark("ValueText", ValueText);
    benchmark::RegisterBenchmark("LogLine", LogLine);
    benchmark::RegisterBenchmark("LoadReplay32000Rows", LoadReplay32000Rows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IdealBisection", IdealBisection)
        ->Arg(0)
        ->Arg(5)
        ->Arg(10)
        ->Arg(20)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("IdealBisection800Answers", IdealBisection800Answers)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
