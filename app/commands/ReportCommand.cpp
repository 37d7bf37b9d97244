// boundary-lab report

#include "commands/CommandSupport.h"
#include "commands/Commands.h"

#include "core/experiment/ExperimentFolder.h"
#include "core/experiment/RunRecord.h"
#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"
#include "screens/ReportFigures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

int RunReport(int argc, char* argv[]) {
    // Figures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CommandParser command(
        "report",
        QStringLiteral("Reads an experiment script (finding each trial's log and replay script) "
                       "or a list of trial logs, and writes tidy tables (trials.csv, "
                       "estimates.csv, events.csv) and figures (PNG files and report.pdf) into "
                       "--out: each trial's answers and estimates against the true boundary, "
                       "and the error by block beside an ideal learner."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("inputs"),
                                 QStringLiteral("An experiment script, or trial logs."),
                                 QStringLiteral("SCRIPT_OR_LOGS..."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Folder for the tables and figures. Default: "
                                                "report/ beside the first input."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("Simulated runs of the bisection learner behind the reference curve "
                       "(0: none). Default: 200. The runs together simulate at most 1,000,000 "
                       "answers: with a large Nq fewer runs are made, and the report says so."),
        QStringLiteral("N"), QStringLiteral("200"));
    parser.addOptions({home, out, reference});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 100000)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("report"))) {
        return *status;
    }
    bool runsOk = false;
    const int runs = parser.value(reference).toInt(&runsOk);
    if (!runsOk || runs < 0 || runs > 100000) {
        Print(stderr, QStringLiteral("boundary-lab report: --reference takes a number of runs "
                                     "from 0 to 100000, not %1 (see boundary-lab report --help)")
                          .arg(parser.value(reference)));
        return kExitUsage;
    }
    const QStringList inputs = command.Arguments();
    const QString folder = ChooseExperimentFolder(ProgramDir(), parser.value(home), inputs.first());
    const QString outFolder =
        parser.isSet(out)
            ? QFileInfo(parser.value(out)).absoluteFilePath()
            : QFileInfo(inputs.first()).absoluteDir().filePath(QStringLiteral("report"));
    if (!QDir().mkpath(outFolder)) {
        Print(stderr, QStringLiteral("%1: error: the folder cannot be made.").arg(outFolder));
        return kExitFindings;
    }
    if (inputs.size() > 10) {
        Print(stderr, QStringLiteral("boundary-lab report: reading %1 files ...")
                          .arg(QString::number(inputs.size())));
    }
    Findings findings;
    const std::vector<TrialRecord> trials = ReadRun(inputs, folder, findings);
    for (const Finding& finding : findings.all()) {
        Print(stderr, finding.Text());
    }
    if (trials.empty()) {
        Print(stderr, QStringLiteral("boundary-lab report: error: no trial log could be read."));
        return kExitFindings;
    }
    // Files in the tables are named from the folder of the first input, so that the tables
    // read the same on another machine.
    const QString base = QFileInfo(inputs.first()).absolutePath();
    const std::pair<const char*, QByteArray> tables[] = {{"trials.csv", TrialsCsv(trials, base)},
                                                         {"estimates.csv", EstimatesCsv(trials)},
                                                         {"events.csv", EventsCsv(trials, base)},
                                                         {"README.txt", TablesDictionary()}};
    for (const auto& [name, content] : tables) {
        const QString path = QDir(outFolder).filePath(QLatin1String(name));
        if (!Written(path, content)) {
            return kExitFindings;
        }
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    // The ideal learner of each setting: simulated for active trials, worked out from the
    // answers shown for passive ones.
    if (runs > 0 && std::any_of(trials.begin(), trials.end(),
                                [](const TrialRecord& t) { return t.active(); })) {
        Print(stderr, QStringLiteral("boundary-lab report: simulating up to %1 runs of the ideal "
                                     "learner for each setting ...")
                          .arg(QString::number(runs)));
    }
    const std::vector<Reference> references = ReferencesFor(trials, runs);
    ReportCover cover;
    cover.made = RunRecord::Now();
    cover.version = QCoreApplication::applicationVersion();
    for (const Reference& r : references) {
        if (r.runs < r.runsAsked) {
            Print(stderr,
                  QStringLiteral("boundary-lab report: warning: %1 uses %2 of the %3 runs asked "
                                 "for: more would simulate over %4 answers in all.")
                      .arg(r.label, QString::number(r.runs), QString::number(r.runsAsked),
                           QString::number(kMaxReferenceAnswers)));
        }
        cover.references << r.description;
    }
    for (const TrialRecord& t : trials) {
        const auto add = [](QStringList& list, const QString& path) {
            if (!path.isEmpty() && !list.contains(path)) {
                list << path;
            }
        };
        add(cover.scripts, t.script);
        add(cover.logs, t.logFile);
        add(cover.replays, t.replayFile);
        for (const QString& record :
             QDir(QFileInfo(t.logFile).absolutePath())
                 .entryList({QStringLiteral("*.run.json")}, QDir::Files, QDir::Name)) {
            add(cover.runRecords, QDir(QFileInfo(t.logFile).absolutePath()).filePath(record));
        }
    }
    const ReportFigures figures = DrawReportFigures(trials, references, cover);
    QStringList written;
    for (const auto& [name, png] : figures.pngs) {
        const QString path = QDir(outFolder).filePath(name);
        if (!Written(path, png)) {
            return kExitFindings;
        }
        written << name;
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    const QString pdf = QDir(outFolder).filePath(QStringLiteral("report.pdf"));
    if (!Written(pdf, figures.pdf)) {
        return kExitFindings;
    }
    Print(stdout,
          QStringLiteral("wrote %1 (%2 pages)").arg(pdf, QString::number(figures.pngs.size())));
    // The figures of an earlier, larger report in this folder would read as this one's.
    QDir outDir(outFolder);
    for (const QString& name : outDir.entryList(QDir::Files)) {
        if (IsReportFigureName(name) && !written.contains(name) && outDir.remove(name)) {
            Print(stdout,
                  QStringLiteral("removed %1 of an earlier report").arg(outDir.filePath(name)));
        }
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
