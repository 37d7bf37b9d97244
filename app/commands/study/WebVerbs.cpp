// boundary-lab study export-web, import

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/experiment/ExperimentFolder.h"
#include "core/study/StudyRun.h"
#include "core/study/StudyWebExport.h"
#include "core/study/StudyWebImport.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace bl::commands::study {

// Moves a study to the web and back: one verb writes the site that a study server hosts, the other
// brings the stored data into the study folder. Both first read the table through ReadStudyTable
// and stop on any error, then hand the work to core/study and turn the returned result into
// messages and an exit status. The two alternate when there are yoked participants, who get onto
// the site only after their partner's data has been imported and the site exported again. The
// site's files come from the built web package, looked for beside the program and then in the
// installed data.
QString WebPackageFolder() {
    for (const QString& folder :
         {QDir(ProgramDir()).filePath(QStringLiteral("web")),
          QDir(InstalledDataFolder(ProgramDir())).filePath(QStringLiteral("web"))}) {
        // The kernel script is the mark of a built package: a web folder without it is passed
        // over, so an empty or half-built one does not hide the installed package.
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("boundary-kernel.js"))).isFile()) {
            return folder;
        }
    }
    // Neither place holds the kernel. The path beside the program is returned all the same, so the
    // result is never empty but may name a folder that does not exist.
    return QDir(ProgramDir()).filePath(QStringLiteral("web"));
}

// Checks the command line and the table, fills the options, and leaves the writing to
// ExportWebStudy. What was exported goes to stdout, what prevented it to stderr.
int ExportWeb(int argc, char* argv[]) {
    CommandParser command(
        "study export-web",
        QStringLiteral(
            "Writes OUT, a static site a study server can host (JATOS, Pavlovia, "
            "cognition.run, any web server): the page, jsPsych and its plugins, the "
            "trial kernel, the pictures, timeline.js (the researcher's own trials and "
            "the page's texts, kept once edited), and the plan of every participant who may "
            "run now, chosen by the address's ?participant=ID. A yoked participant "
            "is on the site once their partner's data is in (study import): export "
            "again after each import. Exit status 1 when it cannot be written."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    command.parser().addPositionalArgument(
        QStringLiteral("out"),
        QStringLiteral("The site's folder: new, empty, or an earlier export's (written over), "
                       "outside the study folder and no symbolic link. A link inside it is "
                       "replaced, never written through."));
    const QCommandLineOption completion(
        QStringLiteral("completion-url"),
        QStringLiteral("Where the page sends a participant at the end (a recruitment service's "
                       "completion address); {recruitment_id} in it is their id there."),
        QStringLiteral("URL"));
    const QCommandLineOption web(QStringLiteral("web"),
                                 QStringLiteral("The built web package. Default: the program's "
                                                "own (web/ beside it)."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption jatos(
        QStringLiteral("jatos"),
        QStringLiteral("Also write OUT/STUDY.jzip, the site as a JATOS study archive (its .jas "
                       "description and the site as the study's assets, the page loading "
                       "jatos.js): import it in JATOS as it stands."));
    // These same option objects are asked for below with isSet and value, so each must be
    // registered here before the parse.
    command.parser().addOptions({completion, web, jatos});
    // Both folders are required and nothing more is accepted, so the two indexed arguments below
    // exist.
    if (const auto status = command.Parse(CommandArguments(argc, argv), 2, 2)) {
        return *status;
    }
    // Made absolute, so that the folder named in the messages can be used from any working
    // directory.
    const QString folder = QFileInfo(command.Arguments()[0]).absoluteFilePath();
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    // Errors stop the export before anything is written to the site; warnings from the table are
    // printed but let it go on.
    if (errors > 0) {
        Print(stderr, QStringLiteral("boundary-lab study export-web: the table has errors (study "
                                     "check %1): nothing is exported.")
                          .arg(folder));
        return kExitFindings;
    }
    WebExportOptions options;
    // Kept as typed, unlike the study folder, so the closing line names the site the way the user
    // did.
    options.site = command.Arguments()[1];
    // A folder given with --web is taken as it is, without looking for the kernel script here.
    options.assets = command.isSet(web) ? command.value(web) : WebPackageFolder();
    options.pictureFolder = ChoosePictureFolder(folder, ProgramDir());
    // Empty when the option is not given.
    options.completionUrl = command.value(completion);
    options.jatos = command.isSet(jatos);
    const WebExport exported = ExportWebStudy(folder, participants, options);
    // Reported before the problem is looked at, so that links already replaced are told even when
    // the export then fails.
    for (const QString& link : exported.replacedLinks) {
        Print(stdout, QStringLiteral("replaced, not followed: %1").arg(link));
    }
    // A non-empty problem is the sign of failure; the lists printed further down are reached only
    // without one.
    if (!exported.problem.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study export-web: %1").arg(exported.problem));
        return kExitFindings;
    }
    // Silent in the plain case of a freshly written file; any other state is told, since the
    // researcher may have edited timeline.js.
    if (exported.timeline != u"written") {
        Print(stdout, QStringLiteral("timeline.js %1").arg(exported.timeline));
    }
    if (!exported.archive.isEmpty()) {
        Print(stdout, QStringLiteral("JATOS study archive: %1 (import it in JATOS as it stands)")
                          .arg(exported.archive));
    }
    for (const QString& waiting : exported.waiting) {
        Print(stdout, QStringLiteral("not yet on the site: %1").arg(waiting));
    }
    // With P1 and P2 exported, one waiting and none done, this reads "2 participant(s) can run
    // (P1, P2); 1 waiting, 0 done". An export on which nobody can run yet still counts as a
    // success.
    Print(stdout, QStringLiteral("%1: %2 participant(s) can run (%3); %4 waiting, %5 done. "
                                 "Open %1/index.html?participant=ID from a web server.")
                      .arg(options.site, QString::number(exported.exported.size()),
                           exported.exported.join(QStringLiteral(", ")),
                           QString::number(exported.waiting.size()),
                           QString::number(exported.done.size())));
    return 0;
}

// Takes any number of data files in one call and reports in order of weight: notes, warnings,
// errors, then a closing line. Only that line on success goes to stdout.
int Import(int argc, char* argv[]) {
    CommandParser command(
        "study import",
        QStringLiteral("Reads the data a study server stored of the web study (jsPsych's JSON "
                       "or CSV data, a JATOS result file or JATOS's results archive) into "
                       "DIR/data/ID/ as study run writes it: the script and replays, a log a "
                       "trial with the page's input record beside it, the page's other trials "
                       "(ID-page-trials.json), the run record and session.json with the page's "
                       "times, the browser, screen and frame rate the page measured and its "
                       "interaction data; the "
                       "recruitment ids go to DIR/recruitment.csv alone. Every file is checked "
                       "first; data of another study, an unknown or finished participant, a log "
                       "that is not a trial log or a truncated file is an error, and then "
                       "nothing is written. Each participant's folder is built whole beside the "
                       "others and put in place in one step, so that an import stopped at any "
                       "moment leaves each participant absent or whole; the next import clears "
                       "what it left. Exit status 1 on an error."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    command.parser().addPositionalArgument(
        QStringLiteral("files"), QStringLiteral("The data files."), QStringLiteral("FILE..."));
    // At least the study folder and one data file; the upper bound is there only because Parse
    // takes one, and is far beyond a usual command line.
    if (const auto status = command.Parse(CommandArguments(argc, argv), 2, 1000000)) {
        return *status;
    }
    const QString folder = QFileInfo(command.Arguments()[0]).absoluteFilePath();
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    // The import relies on the table to know its participants, so nothing is read from the data
    // files while the table has errors.
    if (errors > 0) {
        Print(stderr, QStringLiteral("boundary-lab study import: the table has errors (study "
                                     "check %1): nothing is imported.")
                          .arg(folder));
        return kExitFindings;
    }
    // Everything after the study folder is a data file. They go over together rather than one by
    // one, so that all can be checked before the first participant is written.
    const WebImport imported = ImportWebData(folder, participants, command.Arguments().mid(1));
    // Notes and warnings are printed whether or not the import succeeded, and do not alter the
    // exit status.
    for (const QString& note : imported.notes) {
        Print(stderr, QStringLiteral("note: %1").arg(note));
    }
    for (const QString& warning : imported.warnings) {
        Print(stderr, QStringLiteral("warning: %1").arg(warning));
    }
    for (const QString& problem : imported.problems) {
        Print(stderr, QStringLiteral("error: %1").arg(problem));
    }
    // One problem is enough for a failing status, yet some participants may already be in place.
    // With one problem after P1 and P2 were imported, the line ends "1 error(s); imported all the
    // same: P1, P2", so a failing status alone does not prove that the study folder is unchanged.
    if (!imported.problems.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study import: %1 error(s); %2")
                          .arg(imported.problems.size())
                          .arg(imported.imported.isEmpty()
                                   ? QStringLiteral("nothing was imported.")
                                   : QStringLiteral("imported all the same: %1")
                                         .arg(imported.imported.join(QStringLiteral(", ")))));
        return kExitFindings;
    }
    Print(stdout, QStringLiteral("imported %1").arg(imported.imported.join(QStringLiteral(", "))));
    return 0;
}

}  // namespace bl::commands::study
