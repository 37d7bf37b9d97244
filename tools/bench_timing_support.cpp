/*
 * Shared helpers for the bench's measurements: they reduce samples to median, p99 and max, print a
 * table row per figure and open an active trial. A measurement gathers samples while Run keeps the
 * event loop going, then passes them through SpreadOf and Three to Row. No state is kept between
 * calls.
 */
#include "bench_timing.h"

#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    // The index is cut to a whole number: 400 values give 399 * 0.99 = 395.01, so index 395, with
    // four values after it.
    s.p99 = values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * 0.99)];
    s.max = values.back();
    return s;
}

void Row(const char* figure, const QString& ours, const QString& baseline, const char* goal,
         bool met, const char* whyNot) {
    std::printf("%-46s %-24s %-24s %-18s %s\n", figure, ours.toLocal8Bit().constData(),
                baseline.toLocal8Bit().constData(), goal, met ? "met" : "NOT MET");
    if (!met && whyNot != nullptr) {
        std::printf("    why: %s\n", whyNot);
    }
}

QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("unknown");
    }
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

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

// Timers, input and painting are handled during the wait. It can overrun ms, so callers divide
// counts by measured time.
void Run(QCoreApplication&, int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString PicturePath(const QString& bin, double value) {
    return bl::StimulusPicturePath(
        bin, QString::fromStdString(bl::ValueText(value, bl::NumberFormat::English())));
}

// Returns before the window has painted; callers Run the loop next, and end the trial themselves.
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

}  // namespace bench
