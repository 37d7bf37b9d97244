// bench-timing: the program's timing figures beside their baselines, measured in one run, as
// one table. A figure, not a test: scripts/bench.sh builds and runs it (under Xvfb when there
// is no display).
//   bench-timing PROGRAM_FOLDER   (the folder of boundary-lab, with its images/)
// Each part measures one thing (bench_timing.h); this file runs them in the table's order.

#include "bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// 6. The stimulus set.
void MeasureStimulusSet(const bench::Bench& bench) {
    QTemporaryDir set;
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(bench.bin + QStringLiteral("/boundary-lab-make-stimuli"),
                      {QStringLiteral("--locale"), QStringLiteral("en_US"), set.path()});
    bench::Row("time to generate the stimulus set s",
               QString::number(static_cast<double>(clock.elapsed()) / 1000.0, 'f', 2), QString(),
               "", true);
}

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
        return bench::MinimalWindowMain(argc, argv);
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-timing PROGRAM_FOLDER\n");
        return 2;
    }
    QTemporaryDir home;
    const bench::Bench bench{app, QString::fromLocal8Bit(argv[1]), home};
    std::printf(
        "machine: %u cores, load average %s (1 min) as the bench starts; other "
        "programs' work makes the figures noisy\n",
        std::max(1U, std::thread::hardware_concurrency()),
        bench::LoadAverage().toLatin1().constData());
    std::printf("%-46s %-24s %-24s %-18s %s\n", "figure", "Boundary Lab", "baseline", "goal", "");
    bench::MeasureTicks(bench);
    bench::MeasureIdleWakeUps(bench);
    const bench::WheelToPicture wheel = bench::MeasureWheelToPicture(bench);
#ifdef BL_HAVE_XTEST
    if (wheel.xtest && !wheel.ours.total.empty()) {
        bench::MeasureWheelUnderLoad(bench, wheel);
    }
#endif
    bench::MeasureLoggedTicks(bench);
    bench::MeasureReplay(bench);
    bench::MeasureStartUp(bench);
    MeasureStimulusSet(bench);
    return 0;
}
