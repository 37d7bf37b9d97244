#pragma once

#include "core/report/TrialRecord.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// Draws the figures of a run with Qt Charts, each as a PNG in `folder` and all together, a
// page each, in `pdfPath`: per trial the queried values over time by answer, with the true
// boundary and each estimate, and the estimate by block against x with the delta band; for the
// run, the absolute error by block of every trial beside the ideal learner's `reference`.
// Returns the PNG files written. Readable in grey print: answers and estimates differ by
// marker shape, trials by line style.
QStringList DrawReportFigures(const std::vector<TrialRecord>& trials,
                              const std::vector<double>& reference, const QString& referenceLabel,
                              const QString& folder, const QString& pdfPath);

}  // namespace bl
