// boundary-lab check

#include "commands/CommandSupport.h"
#include "commands/Commands.h"
#include "screens/StimulusPicture.h"

#include "core/common/NumberText.h"
#include "core/pilot/ExperimentCheck.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

// Turns a script into a list of findings and an exit status. The command line is settled first,
// and a status from Parse or CheckHome ends the command there; then the folders are chosen,
// CheckExperiment gathers the findings, and they are printed as one JSON document or as lines of
// text. In text form the findings go to stdout and the totals to stderr, so a pipe receives
// findings alone.
int RunCheck(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    CommandParser command(
        "check",
        QStringLiteral("Reads a whole experiment script as a run would, and every file each "
                       "trial will need, and reports every problem at once as FILE:LINE: "
                       "error: ... or warning: .... Exit status 0: no errors; 1: errors (or, "
                       "with --strict, warnings); 2: a bad command line."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Experiment script."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("Count warnings as errors."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the findings as one JSON document."));
    parser.addOptions({home, strict, json});
    // The status is also set, to 0, after --help or --version, so the test is whether there is a
    // status and not whether it is zero.
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("check"))) {
        return *status;
    }
    const QString script = command.Arguments().first();
    const auto [homeFolder, pictures] = FoldersFor(parser.value(home), script);
    const CheckOptions options{homeFolder, NumberFormatOf(QLocale::system()), PictureDecodeProblem,
                               pictures};
    const Findings findings = CheckExperiment(script, options);
    if (parser.isSet(json)) {
        // Goes straight to stdout: Print would pass the document through Printable and the local
        // encoding and add a newline.
        std::fputs(findings.Json(script).constData(), stdout);
    } else {
        for (const Finding& finding : findings.all()) {
            Print(stdout, finding.Text());
        }
        Print(stderr, QStringLiteral("%1: %2 error(s), %3 warning(s)")
                          .arg(script, QString::number(findings.errors()),
                               QString::number(findings.warnings())));
    }
    // With no errors and 3 warnings the sum is 0, or 3 under --strict. It is only compared with 0
    // and never returned, since a status of 2 means a bad command line.
    const int problems = findings.errors() + (parser.isSet(strict) ? findings.warnings() : 0);
    return problems > 0 ? kExitFindings : 0;
}

}  // namespace bl::commands
