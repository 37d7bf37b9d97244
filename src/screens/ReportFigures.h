#pragma once

#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"
#include "core/study/StudyAnalysis.h"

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
// handing them over. With `trialPngs` false the per-trial figures go into the PDF only; with
// `trialPages` false they are not drawn (the trials' events may have been let go).
// `pages` counts the figure pages. False when `png` refused one.
inline constexpr int kMaxPngEncodes = 4;  // at once: each holds a 15 MB picture
struct ReportFigureOutput {
    QIODevice* pdf = nullptr;
    std::function<bool(const QString& name, const QByteArray& png)> png;
    bool trialPngs = true;
    bool trialPages = true;  // false: no per-trial figures at all, in the PDF or as PNGs
    int* pages = nullptr;
};
bool DrawReportFigures(const std::vector<TrialRecord>& trials,
                       const std::vector<Reference>& references, const ReportCover& cover,
                       const ReportFigureOutput& out);

// The figures of a study, each a PNG (2400 x 1600) and all in one PDF after a cover page, one
// set a epsilon level: error-by-answers (each condition's median error by answers seen on a log
// scale, its 95 % bootstrap band, the ideal learner, the preferred model's fitted curve and
// theory's; a median of 0 on a marked line), exact-hits (the share of estimates exactly on x),
// learning-rates and power-exponents (each model's fitted parameter with its interval, the
// ideal learner's and theory's), final-errors (each participant, the median and its interval),
// query-information (the information the active participants' queries carried by query, the
// best available's and the ideal learner's). The conditions are drawn a little apart along x
// so that equal values never hide one another, markers on an axis' end whole. Every title and
// every participants' legend entry says whether its participants were simulated.
struct StudyFigureData {
    const StudyAnalysis* analysis = nullptr;
    int simulated = 0;  // participants of the analysis who were simulated
    QString learners;   // the simulated learners, as their run records name them
    QString study;      // the study folder's name
    QString design;     // the design in a sentence or two
    QString made;       // ISO 8601
    QString version;
};
ReportFigures DrawStudyFigures(const StudyFigureData& data);

// Whether `fileName` is the name of a figure that a report writes ("trial3-answers.png",
// "run-errors.png"), so that an earlier report's figures can be told from other files.
bool IsReportFigureName(const QString& fileName);

}  // namespace bl
