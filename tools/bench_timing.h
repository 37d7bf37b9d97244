// bench-timing's parts: each measures one thing and prints its rows of the one table (the
// ticks, an idle trial's wake-ups, wheel to picture, the wheel under load, the logged ticks,
// a replay, start-up, the stimulus set); the helpers they share are here.
#pragma once

#include "core/common/NumberText.h"
#include "core/experiment/TrialParameters.h"
#include "core/trial/FilePaths.h"
#include "screens/TrialWindow.h"

#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <vector>

namespace bench {

// What every part measures with: the application whose event loop runs the windows, the folder
// of boundary-lab (with its images/) and a folder of the bench's own for logs and scripts.
struct Bench {
    QApplication& app;
    QString bin;
    const QTemporaryDir& home;
};

// The steady clock, in nanoseconds.
inline int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread SpreadOf(std::vector<double> values);

// One row of the table: the figure, ours, the baseline's, the goal, and whether it is met
// (with why, when it is not).
void Row(const char* figure, const QString& ours, const QString& baseline, const char* goal,
         bool met, const char* whyNot = nullptr);

// The goals that other programs' work can tip over are measured this many times, each run
// printed, and met only when every run meets them.
constexpr int kRuns = 3;

// The machine's load average over the last minute, as the kernel counts it: other programs
// (builds beside the bench) make the figures noisy, and this says how busy it was.
QString LoadAverage();

// "a / b / c" of the runs' figures.
QString EachRun(const std::vector<double>& values, int decimals);

// "median / p99 / max".
QString Three(const Spread& s);

// Runs the event loop for `ms`. A loop of its own: quitting the application would close
// its windows.
void Run(QCoreApplication&, int ms);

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

QString PicturePath(const QString& bin, double value);

// An active trial (x 1.5, one block of `nq` answers) opened and shown.
void OpenActive(bl::TrialWindow& window, const QByteArray& log, int16_t nq);

// One wheel step as the bench expects to see it: the button (4 up, 5 down), the screen pixel
// that changes and the colour it takes.
struct Step {
    int button = 4;
    QPoint pixel;  // in the picture
    QRgb colour = 0;
};

// Each seen step of a window split at the wheel event's arrival in the application and the
// end of its handler (the picture set): delivery, handler, paint to the screen, in ms.
struct StageTimes {
    std::vector<double> total;
    std::vector<double> delivery;
    std::vector<double> handler;
    std::vector<double> paint;
};

// Wheel to picture in an active trial as measured: the steps clicked and their stages (none
// where there is no X11 display with XTest).
struct WheelToPicture {
    std::vector<Step> steps;
    StageTimes ours;
    bool xtest = false;
};

// 1. The tick source against a plain 1 ms QTimer.
void MeasureTicks(const Bench& bench);
// 2. An idle active trial's wake-ups.
void MeasureIdleWakeUps(const Bench& bench);
// 3. Wheel to picture on the screen, and the wheel handler's parts.
WheelToPicture MeasureWheelToPicture(const Bench& bench);
// 3b. The wheel under load (X11 with XTest only), after the wheel's own figures.
void MeasureWheelUnderLoad(const Bench& bench, const WheelToPicture& idle);
// Logged ms against logged tick, over the log of wheel to picture's active trial.
void MeasureLoggedTicks(const Bench& bench);
// 4. The replay of a recording with known gaps.
void MeasureReplay(const Bench& bench);
// 5. Start-up to the first trial window and the program's peak memory.
void MeasureStartUp(const Bench& bench);
// The minimal window the start-up figures are measured against (--minimal-window).
int MinimalWindowMain(int argc, char* argv[]);

#ifdef BL_HAVE_XTEST
// Wheel click to pixel in an active trial (x 1.5, 1000 answers a block): `steps` clicked and
// watched, split into their stages; `timing`, if given, the trial's own figures.
StageTimes WheelStepsInActiveTrial(QCoreApplication& app, const QString& bin, const QString& home,
                                   const QByteArray& logName, const std::vector<Step>& steps,
                                   bl::TrialWindow::Timing* timing = nullptr);
#endif

}  // namespace bench
