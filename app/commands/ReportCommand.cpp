// boundary-lab report

#include "commands/CommandSupport.h"
#include "commands/Commands.h"

#include "core/common/FileAccess.h"
#include "core/experiment/ExperimentFolder.h"
#include "core/experiment/RunRecord.h"
#include "core/report/ReportInputs.h"
#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"
#include "screens/ReportFigures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

namespace {

// The options of report.
struct ReportOptions {
    QCommandLineOption home = HomeOption();
    QCommandLineOption out{QStringLiteral("out"),
                           QStringLiteral("Folder for the tables and figures. Default: report/ "
                                          "beside the first input."),
                           QStringLiteral("DIR")};
    QCommandLineOption reference{
        QStringLiteral("reference"),
        QStringLiteral("Simulated runs of the bisection learner behind the reference curve "
                       "of each active setting (0: none). Default: 200. The runs of all "
                       "settings together simulate at most 1,000,000 answers and are at most "
                       "2000 (at least one a setting): with a large Nq or many settings fewer "
                       "runs are made, and the report says so."),
        QStringLiteral("N"), QStringLiteral("200")};
    QCommandLineOption allPages{
        QStringLiteral("trial-pages"),
        QStringLiteral("Put each trial's answers and estimates figures into report.pdf however "
                       "many trials there are. Without it, a report of more than %1 trials "
                       "leaves them out (the tables and the run's error figure hold every "
                       "trial), and keeps no trial's events in memory once its rows are "
                       "written.")
            .arg(QString::number(kTrialPagesLimit))};
    QCommandLineOption allPngs{
        QStringLiteral("trial-pngs"),
        QStringLiteral("Write each trial's figures as PNG files too however many trials there "
                       "are (and so put their pages into report.pdf). Without it, a report of "
                       "more than %1 trials writes no PNG a trial (the run's error figure is "
                       "always a PNG): encoding two PNGs a trial would take most of the "
                       "report's time and disk.")
            .arg(QString::number(kTrialPagesLimit))};
};

// The report's cover: the ideal learner of each setting (with a warning where fewer runs
// were made than asked for), and every script, log, replay script and run record read, named
// relative to `base`, so that the cover shows no folder of the lab's machine.
ReportCover CoverOf(const std::vector<TrialRecord>& trials,
                    const std::vector<Reference>& references, const QString& base) {
    ReportCover cover;
    cover.made = RunRecord::Now();
    cover.version = QCoreApplication::applicationVersion();
    int cut = 0;
    for (const Reference& r : references) {
        if (r.runs < r.runsAsked && ++cut > 3) {
            continue;  // told in one line below
        }
        if (r.runs < r.runsAsked) {
            Print(stderr,
                  QStringLiteral("boundary-lab report: warning: %1 uses %2 of the %3 runs asked "
                                 "for: more would simulate over %4 answers or %5 runs in all.")
                      .arg(r.label, QString::number(r.runs), QString::number(r.runsAsked),
                           QString::number(kMaxReferenceAnswers),
                           QString::number(kMaxReferenceRuns)));
        }
        cover.references << r.description;
    }
    if (cut > 3) {
        Print(stderr, QStringLiteral("boundary-lab report: warning: and %1 more settings use "
                                     "fewer runs than asked for (see the cover page of "
                                     "report.pdf).")
                          .arg(QString::number(cut - 3)));
    }
    const ReportInputs inputs = ReportInputsOf(trials, base);
    cover.scripts = inputs.scripts;
    cover.logs = inputs.logs;
    cover.replays = inputs.replays;
    cover.runRecords = inputs.runRecords;
    return cover;
}

// Draws the figures: report.pdf and the PNGs into `outFolder`, and removes the figures an
// earlier, larger report left there; the exit status when it stops.
std::optional<int> WriteFigures(const std::vector<TrialRecord>& trials,
                                const std::vector<Reference>& references, const ReportCover& cover,
                                const QString& outFolder, bool trialPages, bool trialPngs,
                                const ProtectedInputs& inputs) {
    if (!trialPages) {
        Print(stderr, QStringLiteral("boundary-lab report: %1 trials: past %2 the figures of each "
                                     "trial are left out of report.pdf (--trial-pages puts "
                                     "them in, --trial-pngs writes them as PNGs too); the "
                                     "tables and the run's error figure hold every trial.")
                          .arg(QString::number(trials.size()), QString::number(kTrialPagesLimit)));
    }
    QStringList written;
    const QString pdf = QDir(outFolder).filePath(QStringLiteral("report.pdf"));
    // Written whole as every other file: a symbolic link planted in its place is replaced,
    // never written through.
    WholeFileWriter pdfFile(pdf, &inputs);
    if (const QString problem = pdfFile.Open(); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: cannot be written: %2.").arg(pdf, problem));
        return kExitFindings;
    }
    int pages = 0;
    ReportFigureOutput output;
    output.pdf = pdfFile.device();
    output.trialPngs = trialPngs;
    output.trialPages = trialPages;
    output.pages = &pages;
    output.png = [&](const QString& name, const QByteArray& png) {
        const QString path = QDir(outFolder).filePath(name);
        if (!Written(path, png, &inputs)) {
            return false;
        }
        written << name;
        Print(stdout, QStringLiteral("wrote %1").arg(path));
        return true;
    };
    if (!DrawReportFigures(trials, references, cover, output)) {
        return kExitFindings;
    }
    if (const QString problem = pdfFile.Commit(); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: cannot be written: %2.").arg(pdf, problem));
        return kExitFindings;
    }
    Print(stdout, QStringLiteral("wrote %1 (%2 pages)").arg(pdf, QString::number(pages + 1)));
    // The figures of an earlier, larger report in this folder would read as this one's.
    QDir outDir(outFolder);
    for (const QString& name : outDir.entryList(QDir::Files)) {
        if (IsReportFigureName(name) && !written.contains(name) && outDir.remove(name)) {
            Print(stdout,
                  QStringLiteral("removed %1 of an earlier report").arg(outDir.filePath(name)));
        }
    }
    return std::nullopt;
}

// What report does, as its --help says it.
QString ReportDescription() {
    return QStringLiteral(
        "Reads an experiment script (finding each trial's log and replay script) "
        "or a list of trial logs, and writes tidy tables (trials.csv, "
        "estimates.csv, events.csv) and figures (PNG files and report.pdf) into "
        "--out: each trial's answers and estimates against the true boundary, "
        "and the error by block beside an ideal learner.");
}

// The number of the ideal learner's runs that --reference asks for; none, said why, when it
// is no number from 0 to 100000.
std::optional<int> ReferenceRuns(const QString& value) {
    bool runsOk = false;
    const int runs = value.toInt(&runsOk);
    if (!runsOk || runs < 0 || runs > 100000) {
        Print(stderr, QStringLiteral("boundary-lab report: --reference takes a number of runs "
                                     "from 0 to 100000, not %1 (see boundary-lab report --help)")
                          .arg(value));
        return std::nullopt;
    }
    return runs;
}

// The report's folder, made: --out's (when given) or report/ beside the first input; empty,
// said why, when it cannot be made.
QString MadeOutFolder(const QString& out, const QString& firstInput) {
    const QString outFolder =
        !out.isEmpty() ? QFileInfo(out).absoluteFilePath()
                       : QFileInfo(firstInput).absoluteDir().filePath(QStringLiteral("report"));
    if (!QDir().mkpath(outFolder)) {
        Print(stderr, QStringLiteral("%1: error: the folder cannot be made.").arg(outFolder));
        return {};
    }
    return outFolder;
}

// The ideal learner of each setting: simulated for active trials (said, as it takes a
// while), worked out from the answers shown for passive ones.
std::vector<Reference> IdealLearners(const std::vector<TrialRecord>& trials, int runs) {
    if (runs > 0 && std::any_of(trials.begin(), trials.end(),
                                [](const TrialRecord& t) { return t.active(); })) {
        Print(stderr, QStringLiteral("boundary-lab report: simulating up to %1 runs of the ideal "
                                     "learner for each setting ...")
                          .arg(QString::number(runs)));
    }
    return ReferencesFor(trials, runs);
}

}  // namespace

int RunReport(int argc, char* argv[]) {
    // Figures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (const auto status = RequireWindowSystem(QStringLiteral("report"), WindowUse::Drawing)) {
        return *status;
    }
    QApplication app(argc, argv);
    CommandParser command("report", ReportDescription());
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("inputs"),
                                 QStringLiteral("An experiment script, or trial logs."),
                                 QStringLiteral("SCRIPT_OR_LOGS..."));
    const ReportOptions o;
    parser.addOptions({o.home, o.out, o.reference, o.allPages, o.allPngs});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 100000)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(o.home), QStringLiteral("report"))) {
        return *status;
    }
    const std::optional<int> reference = ReferenceRuns(parser.value(o.reference));
    if (!reference) {
        return kExitUsage;
    }
    const int runs = *reference;
    const QStringList inputs = command.Arguments();
    const QString folder =
        ChooseExperimentFolder(ProgramDir(), parser.value(o.home), inputs.first());
    const QString outFolder =
        MadeOutFolder(parser.isSet(o.out) ? parser.value(o.out) : QString(), inputs.first());
    if (outFolder.isEmpty()) {
        return kExitFindings;
    }
    if (inputs.size() > 10) {
        Print(stderr, QStringLiteral("boundary-lab report: reading %1 files ...")
                          .arg(QString::number(inputs.size())));
    }
    // Files in the tables are named from the folder of the first input, so that the tables
    // read the same on another machine.
    const QString base = QFileInfo(inputs.first()).absolutePath();
    const bool pagesAsked = parser.isSet(o.allPages) || parser.isSet(o.allPngs);
    Findings findings;
    // What the report reads (the scripts, the logs, their replays): nothing is written over one.
    ProtectedInputs protect;
    RunTablesRead read =
        ReadRunIntoTables(inputs, folder, outFolder, base, pagesAsked, findings, protect);
    for (const Finding& finding : findings.all()) {
        Print(stderr, finding.Text());
    }
    for (const QString& path : read.written) {
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    if (!read.problem.isEmpty()) {
        Print(stderr, read.problem);
        return kExitFindings;
    }
    std::vector<TrialRecord>& trials = read.trials;
    const bool trialPages = pagesAsked || trials.size() <= kTrialPagesLimit;
    const std::vector<Reference> references = IdealLearners(trials, runs);
    const ReportCover cover = CoverOf(trials, references, base);
    // Beyond a few dozen trials the per-trial figures are left out: each takes about a tenth
    // of a second to encode and a hundred kilobytes on disk, and nobody looks at 2000 of them
    // one by one.
    const bool trialPngs = parser.isSet(o.allPngs) || trials.size() <= kTrialPagesLimit;
    if (const auto status =
            WriteFigures(trials, references, cover, outFolder, trialPages, trialPngs, protect)) {
        return *status;
    }
    if (findings.errors() > 0) {
        Print(stderr, QStringLiteral("boundary-lab report: %1 input(s) could not be read; the "
                                     "report holds the rest.")
                          .arg(QString::number(findings.errors())));
        return kExitFindings;
    }
    return 0;
}

}  // namespace bl::commands
