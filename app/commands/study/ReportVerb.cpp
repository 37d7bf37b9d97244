// boundary-lab study report

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/experiment/RunRecord.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyRecruitment.h"
#include "core/study/StudyReport.h"
#include "screens/ReportFigures.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <vector>

namespace bl::commands::study {

namespace {

// What study report writes, as its --help says it.
QString ReportDescription() {
    return QStringLiteral(
        "Writes the report of the study in DIR (or of a simulated one, "
        "DIR/simulated/...) into DIR/report/ (or --out): over every participant "
        "who is done, trials.csv, estimates.csv and events.csv with participant, "
        "study_condition and session in front, answers.csv (one row per answer seen with the "
        "error so far); then, comparing the conditions at each epsilon level on each "
        "participant's first session, with errors in whole hundredths of the scale: "
        "comparison.csv (final errors: exact hits with a Wilson interval, the median "
        "with a bootstrap interval), tests.csv (active against random by the "
        "Mann-Whitney U test, against yoked by Wilcoxon's signed-rank test within "
        "pairs, each difference with its interval, p two-sided and Holm-adjusted over "
        "the levels; the advantage is found where the Holm-adjusted two-sided p is below "
        "alpha, 0.05 unless --alpha says another, and the other condition's errors are "
        "the larger), curves.csv (exponential and power-law fits, and for random a prior "
        "plateau a/(b + answers), by maximum likelihood to every estimate in a window of "
        "answers fixed by the level's design, exact estimates counted as below half a "
        "step; intervals over participants, Akaike weights, the preferred model or "
        "none below a difference of 2, theory over the window, the ideal learner's fit, "
        "and for a curve that cannot be fitted its row with the reason), contrasts.csv "
        "(each condition against active in the joint model of the level's curves, with "
        "intervals), participant_fits.csv, curve_points.csv, analysis.R (the curves "
        "again by R's survreg, one mixed model across the conditions of each level with "
        "the errors ordinal (ordinal's clmm) and one of exact hits (lme4's glmer): "
        "Rscript analysis.R, with readr, survival, ordinal and lme4), "
        "README.txt (every column), and the figures, each a PNG and all in "
        "study-report.pdf after a cover page: error-by-answers, exact-hits, "
        "learning-rates, power-exponents and final-errors, a set a level. Intervals "
        "are 95 % ones, left out (with a warning) below 5 participants. The same study "
        "gives the same report.");
}

// The analysis of the study's tables, its figures and their PDF, written into `target`; the
// comparison's tables are also printed.
int WriteAnalysis(const QString& folder, const QString& target,
                  const std::vector<StudyTrials>& study, double alpha) {
    // The tables hold every session; the conditions are compared on each participant's first.
    const StudyAnalysis analysis = AnalyseStudy(study, alpha);
    for (const QString& warning : analysis.warnings) {
        Print(stderr, QStringLiteral("boundary-lab study report: warning: %1").arg(warning));
    }
    StudyFigureData data;
    data.analysis = &analysis;
    data.simulated = SimulatedParticipants(study, &data.learners);
    data.study = QFileInfo(folder).fileName();
    data.design = StudyDesignSummary(study);
    data.made = RunRecord::Now();
    data.version = QCoreApplication::applicationVersion();
    const ReportFigures figures = DrawStudyFigures(data);
    std::vector<std::pair<QString, QByteArray>> files = StudyAnalysisTables(analysis);
    files.insert(files.end(), figures.pngs.begin(), figures.pngs.end());
    files.emplace_back(QStringLiteral("study-report.pdf"), figures.pdf);
    for (const auto& [name, content] : files) {
        const QString path = QDir(target).filePath(name);
        if (!Written(path, content)) {
            return kExitFindings;
        }
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    for (const QByteArray& table : {ComparisonCsv(analysis.finals), TestsCsv(analysis.comparisons),
                                    CurvesCsv(analysis.fits)}) {
        std::fputs(table.constData(), stdout);
    }
    return 0;
}

}  // namespace

int Report(int argc, char* argv[]) {
    // The figure needs the GUI part of Qt, never a window: drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (const auto status =
            RequireWindowSystem(QStringLiteral("study report"), WindowUse::Drawing)) {
        return *status;
    }
    QApplication app(argc, argv);
    CommandParser command("study report", ReportDescription());
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The study folder."));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Folder of the report. Default DIR/report."),
                                 QStringLiteral("DIR"));
    parser.addOption(out);
    const QCommandLineOption alpha(
        QStringLiteral("alpha"),
        QStringLiteral("The significance level of tests.csv's advantage_found: the "
                       "Holm-adjusted two-sided p must be below it. Default 0.05."),
        QStringLiteral("A"));
    parser.addOption(alpha);
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    QString problem;
    const std::optional<double> level =
        parser.isSet(alpha) ? AlphaFrom(parser.value(alpha), &problem) : kDefaultAlpha;
    if (!level) {
        Print(stderr, QStringLiteral("boundary-lab study report: %1 (see boundary-lab study "
                                     "report --help)")
                          .arg(problem));
        return kExitUsage;
    }
    const QString folder =
        QDir::cleanPath(QFileInfo(command.Arguments().first()).absoluteFilePath());
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    if (errors > 0) {
        Print(stderr, QStringLiteral("boundary-lab study report: %1 error(s) above; the report "
                                     "goes by what each participant ran, as their own records "
                                     "say.")
                          .arg(QString::number(errors)));
    }
    const QString target = parser.isSet(out) ? QFileInfo(parser.value(out)).absoluteFilePath()
                                             : StudyFolder(folder).Report();
    Findings findings;
    const StudyTablesRead read = ReadStudyIntoTables(folder, participants, target, findings);
    for (const Finding& finding : findings.all()) {
        Print(stderr, finding.Text());
    }
    if (read.study.empty() && read.problem.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study report: error: no participant of %1 is "
                                     "done yet.")
                          .arg(folder));
        return kExitFindings;
    }
    if (!read.problem.isEmpty()) {
        Print(stderr, read.problem);
        return kExitFindings;
    }
    for (const QString& path : read.written) {
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    if (const QString where = RecruitmentIdsWhere(folder); !where.isEmpty()) {
        Print(stdout, QStringLiteral("note: %1").arg(where));
    }
    return WriteAnalysis(folder, target, read.study, *level);
}

}  // namespace bl::commands::study
