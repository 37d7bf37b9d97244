#pragma once

#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"
#include "core/study/StudyReport.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include <vector>

namespace bl {

// Draws the figures of a run with Qt Charts, each as a PNG and all together, a page each, in a
// PDF: per trial the queried values over time by answer, with the true
// boundary and each estimate, and the estimate by block against x with the delta band; for the
// run, the absolute error by block of every trial beside the ideal learner of each setting
// (`references`). Colour-blind-safe colours; readable in grey print too: answers and
// estimates differ by marker shape, trials by marker and line style. The PDF pages are vector
// drawings with text.
// The files are the caller's to write.
struct ReportFigures {
    std::vector<std::pair<QString, QByteArray>> pngs;  // file name ("trial1-answers.png"), bytes
    QByteArray pdf;                                    // a page a figure, in the same order
};
// What the report's cover page lists: when and by which program it was made, and the files it
// was made from.
struct ReportCover {
    QString made;  // ISO 8601
    QString version;
    QStringList scripts;
    QStringList logs;
    QStringList replays;
    QStringList runRecords;
    QStringList references;  // each reference's label
};
// The PDF has the cover page first, then a page a figure, written into `pdf` as it is drawn;
// each PNG (drawn at twice the figure's 1200 x 800 size) is handed to `png` with its file name
// as soon as it is encoded, in order, on the calling thread; `png` returns false to stop
// handing them over. With `trialPngs` false the per-trial figures go into the PDF only.
// `pages` counts the figure pages. False when `png` refused one.
inline constexpr int kMaxPngEncodes = 4;  // at once: each holds a 15 MB picture
struct ReportFigureOutput {
    QIODevice* pdf = nullptr;
    std::function<bool(const QString& name, const QByteArray& png)> png;
    bool trialPngs = true;
    int* pages = nullptr;
};
bool DrawReportFigures(const std::vector<TrialRecord>& trials,
                       const std::vector<Reference>& references, const ReportCover& cover,
                       const ReportFigureOutput& out);

// The figures of a study, each a PNG (2400 x 1600) and all together in one PDF, a page each:
// error-by-answers: per condition the absolute error against the number of answers seen, the
// median over participants with its 95 % bootstrap band, on a log scale (errors below
// kErrorFloor drawn at it), beside each condition's ideal learner; error-rate: the fitted
// rate per condition with its interval, and the ideal learner's; final-errors: each
// participant's final error by condition, with the median and its interval.
struct StudyFigureData {
    QString title;  // of the first figure and of the PDF
    std::vector<ErrorCurve> curves;
    std::vector<ErrorCurve> ideal;
    std::vector<FittedRate> rates;
    std::vector<ConditionFinals> finals;
};
ReportFigures DrawStudyFigures(const StudyFigureData& data);

// Whether `fileName` is the name of a figure that a report writes ("trial3-answers.png",
// "run-errors.png"), so that an earlier report's figures can be told from other files.
bool IsReportFigureName(const QString& fileName);

}  // namespace bl
