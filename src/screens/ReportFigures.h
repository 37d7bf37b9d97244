#pragma once

#include "core/report/TrialRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

#include <vector>

namespace bl {

// Draws the figures of a run with Qt Charts, each as a PNG and all together, a page each, in a
// PDF: per trial the queried values over time by answer, with the true
// boundary and each estimate, and the estimate by block against x with the delta band; for the
// run, the absolute error by block of every trial beside the ideal learner's `reference`.
// Readable in grey print: answers and estimates differ by marker shape, trials by line style.
// Nothing is written here: the caller writes each file whole.
struct ReportFigures {
    std::vector<std::pair<QString, QByteArray>> pngs;  // file name ("trial1-answers.png"), bytes
    QByteArray pdf;                                    // a page a figure, in the same order
};
ReportFigures DrawReportFigures(const std::vector<TrialRecord>& trials,
                                const std::vector<double>& reference,
                                const QString& referenceLabel);

// Whether `fileName` is the name of a figure that a report writes ("trial3-answers.png",
// "run-errors.png"), so that an earlier report's figures can be told from other files.
bool IsReportFigureName(const QString& fileName);

}  // namespace bl
