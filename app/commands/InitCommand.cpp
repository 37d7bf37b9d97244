// boundary-lab init

#include "commands/CommandSupport.h"
#include "commands/Commands.h"
#include "screens/StimulusPicture.h"

#include "core/experiment/ExperimentFolder.h"
#include "core/pilot/ExperimentCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

// Makes an experiment folder from the demo's files and then checks the result much as the check
// subcommand would. It refuses a folder with content, finds the demo and opens both of its files
// before it writes the first of the three new ones. The new script then goes through FoldersFor
// and CheckExperiment, and the errors found there decide the status, so the command can return 1
// although the folder was made.
int RunInit(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    CommandParser command(
        "init",
        QStringLiteral("Makes a new experiment folder DIR with the demo's experiment script, its "
                       "replay script and a short README, ready to edit and to run. The "
                       "pictures come from the program's installed set."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"),
                                 QStringLiteral("The new folder (new, or empty)."));
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    // Made absolute because the path goes into the command printed at the end, which then works
    // from any working folder.
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    const QDir dir(folder);
    // An empty folder that exists is accepted. A path that names a file does not count as an
    // existing folder here; mkpath fails on it below.
    if (dir.exists() && !dir.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: the folder exists and is not empty; init makes "
                                     "a new experiment folder.")
                          .arg(folder));
        return kExitFindings;
    }
    // The demo beside a build, or in the installed data.
    QString demo;
    // The folder beside the program wins when both hold a demo.txt. The replay script is not
    // looked for here; if it is absent, opening it below fails and is reported.
    for (const QString& candidate :
         {ProgramDir() + QStringLiteral("/examples/demo"),
          InstalledDataFolder(ProgramDir()) + QStringLiteral("/examples/demo")}) {
        if (QFileInfo::exists(candidate + QStringLiteral("/demo.txt"))) {
            demo = candidate;
            break;
        }
    }
    if (demo.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab init: error: the demo experiment is not "
                                     "installed beside the program (%1).")
                          .arg(InstalledDataFolder(ProgramDir())));
        return kExitFindings;
    }
    QFile script(demo + QStringLiteral("/demo.txt"));
    QFile replay(demo + QStringLiteral("/demo-replay.txt"));
    // mkpath also succeeds for a folder that is already there, which lets the empty one through.
    // Both sources are opened before any file is written, so a demo that cannot be read leaves no
    // partly filled folder.
    if (!QDir().mkpath(folder) || !script.open(QIODevice::ReadOnly) ||
        !replay.open(QIODevice::ReadOnly)) {
        Print(stderr, QStringLiteral("%1: error: the folder cannot be made, or the demo cannot "
                                     "be read.")
                          .arg(folder));
        return kExitFindings;
    }
    QByteArray text = script.readAll();
    // The demo's script names its replay by a path below the program's folder, but here both files
    // lie side by side at the top of the new folder. The leading separator is kept, since names in
    // scripts begin with one. The backslashes are doubled only for C++; the script holds single
    // ones.
    text.replace("\\examples\\demo\\demo-replay.txt", "\\demo-replay.txt");
    const QByteArray readme =
        "# An experiment folder\n\n"
        "`demo.txt` is the experiment script: one active trial and one passive trial that\n"
        "replays `demo-replay.txt`. Edit it for your experiment (the README of Boundary Lab\n"
        "describes its nine lines per trial), then check it and run it from this folder:\n\n"
        "    boundary-lab --home . demo.txt                  # run the experiment\n"
        "    boundary-lab check --home . demo.txt            # every problem at once\n"
        "    boundary-lab simulate --home . demo.txt         # a simulated participant\n\n"
        "The trial logs are written here; an existing log is kept as NAME.1 before a trial\n"
        "writes its own. The stimulus pictures come from the installed set unless this folder\n"
        "has an images/ folder of its own (boundary-lab-make-stimuli .).\n";
    const std::pair<const char*, QByteArray> files[] = {
        {"demo.txt", text}, {"demo-replay.txt", replay.readAll()}, {"README.md", readme}};
    for (const auto& [name, content] : files) {
        // Stops at the first file that fails; Written has already named it.
        if (!Written(dir.filePath(QLatin1String(name)), content)) {
            return kExitFindings;
        }
    }
    Print(stdout, QStringLiteral("made the experiment folder %1; run its demo with:\n  "
                                 "boundary-lab --home %1 %1/demo.txt")
                      .arg(folder));
    // The new folder is passed as --home, as in the command just printed, so the check looks where
    // that run would look.
    const auto [home, pictures] = FoldersFor(folder, dir.filePath(QStringLiteral("demo.txt")));
    const Findings findings =
        CheckExperiment(dir.filePath(QStringLiteral("demo.txt")),
                        {home, NumberFormatOf(QLocale::system()), PictureDecodeProblem, pictures});
    for (const Finding& finding : findings.all()) {
        Print(stdout, finding.Text());
    }
    // Warnings are printed but leave the status at 0, as in check without --strict.
    return findings.errors() > 0 ? kExitFindings : 0;
}

}  // namespace bl::commands
