#pragma once

#include <QString>

#include <cstdint>

namespace bl {

class ProtectedInputs;

// One trial's timing, as a researcher cites it: a row of timing.csv in the log folder and a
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

// The timing file of a log folder: `folder`/timing.csv.
QString TimingFilePath(const QString& folder);

// Appends the row to the folder's timing file, with a header line when the file is new. The
// row goes in one write and is on the disk before this returns; a row the disk does not take
// is cut off again, so the file only ever holds whole rows. A file of that name that does not
// begin with the timing header (a trial log, a script named timing.csv), or that is a
// one of the run's `inputs` (nullptr: none) or not a regular file, is never written. Returns an
// empty text, or why the row could not be written.
QString AppendTimingRow(const QString& folder, const TimingRow& row,
                        const ProtectedInputs* inputs = nullptr);

}  // namespace bl
