#pragma once

#include <QString>

#include <cstdint>

namespace bl {

// One trial's timing, as a researcher cites it: a row of timing.csv in the home folder and a
// line on stderr at the end of every trial.
struct TimingRow {
    QString dateTime;  // ISO 8601, local time
    QString logFile;
    QString condition;
    int64_t ticks = 0;
    int64_t elapsedMs = 0;
    double longestTickGapMs = 0;
    int wheelEvents = 0;
    int picturesShown = 0;
    double medianShowMs = 0;
    double maxShowMs = 0;

    // "ticks 60069, elapsed 60070 ms, longest tick gap 1.2 ms, ..."
    QString Summary() const;
};

// Appends the row to `folder`/timing.csv, with a header line when the file is new. Returns
// an empty text, or why the row could not be written.
QString AppendTimingRow(const QString& folder, const TimingRow& row);

}  // namespace bl
