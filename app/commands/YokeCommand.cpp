// boundary-lab yoke

#include "commands/CommandSupport.h"
#include "commands/Commands.h"
#include "screens/StimulusPicture.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/pilot/ReplayMaker.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

namespace {

// Writes what yoking `script` made: the replay scripts, then `next`, and says so; the exit
// status when something stops it, none when all is written.
std::optional<int> WriteYoked(const YokeResult& result, const QString& script, const QString& next,
                              const ProtectedInputs& inputs) {
    // Nothing is written before the next script is known not to be one of the inputs.
    if (!RefuseOverInput(next, inputs)) {
        return kExitFindings;
    }
    for (const auto& [path, content] : result.replaysToWrite) {
        if (SamePlace(path, next)) {
            Print(stderr, QStringLiteral("%1: error: it is the replay script this command "
                                         "writes for one of the trials; give the next "
                                         "script another name.")
                              .arg(next));
            return kExitFindings;
        }
    }
    if (const QString problem = WriteYokeFiles(result, &inputs); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(script, problem));
        return kExitFindings;
    }
    if (!Written(next, result.script, &inputs)) {
        return kExitFindings;
    }
    for (const QString& replay : result.replayScripts) {
        Print(stdout, QStringLiteral("replay script %1").arg(replay));
    }
    Print(stdout, QStringLiteral("wrote %1 with %2 passive trial(s)")
                      .arg(next, QString::number(result.trials)));
    if (result.trials == 0) {
        Print(stdout, QStringLiteral("%1: error: no active trial of %2 has a log to replay.")
                          .arg(next, script));
        return kExitFindings;
    }
    return std::nullopt;
}

}  // namespace

int RunYoke(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    CommandParser command(
        "yoke",
        QStringLiteral("Builds the next subject's experiment script from a run: one passive "
                       "trial for each active trial of SCRIPT whose log exists, replaying that "
                       "log (its replay script written beside it), then checks it as check "
                       "does. NEXT_SCRIPT is replaced only with --force."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("script"),
                                 QStringLiteral("Experiment script that has run."));
    parser.addPositionalArgument(QStringLiteral("next_script"),
                                 QStringLiteral("Experiment script to write."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption logName(
        QStringLiteral("log-name"),
        QStringLiteral("Log name of each yoked trial, with {name} for the active log's name "
                       "without its extension. Default: the active log's name with -yoked."),
        QStringLiteral("PATTERN"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace an existing NEXT_SCRIPT."));
    parser.addOptions({home, logName, force});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 2, 2)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("yoke"))) {
        return *status;
    }
    const QStringList arguments = command.Arguments();
    const auto [folder, pictures] = FoldersFor(parser.value(home), arguments[0]);
    // What this command reads: no output of it is written over one of them.
    ProtectedInputs inputs;
    inputs.Protect(arguments[0], QStringLiteral("the experiment script this command reads"));
    if (!RefuseOverInput(arguments[1], inputs)) {
        return kExitFindings;
    }
    if (PathExists(arguments[1]) && !parser.isSet(force)) {
        Print(stderr, QStringLiteral("%1: error: the file exists; it is not replaced without "
                                     "--force.")
                          .arg(arguments[1]));
        return kExitFindings;
    }
    try {
        const YokeResult result =
            YokeExperiment(arguments[0], folder, parser.value(logName), &inputs);
        for (const Finding& finding : result.findings.all()) {
            Print(stdout, finding.Text());
        }
        if (const auto status = WriteYoked(result, arguments[0], arguments[1], inputs)) {
            return *status;
        }
    } catch (const RuntimeError& error) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(arguments[0], DetailOf(error)));
        return kExitFindings;
    }
    const CheckOptions options{folder, NumberFormatOf(QLocale::system()), PictureDecodeProblem,
                               pictures};
    const Findings findings = CheckExperiment(arguments[1], options);
    for (const Finding& finding : findings.all()) {
        Print(stdout, finding.Text());
    }
    return findings.errors() > 0 ? kExitFindings : 0;
}

}  // namespace bl::commands
