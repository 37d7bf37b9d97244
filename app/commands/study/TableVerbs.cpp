// boundary-lab study check, status

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/study/StudyDesign.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyImportFolders.h"
#include "core/study/StudyRecruitment.h"
#include "core/study/StudyRun.h"
#include "core/study/StudyWebImport.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace bl::commands::study {

// DIR/participants.csv, read and checked, and held against what every participant who has
// run ran (CheckTableAgainstRuns); every finding printed to `stream`; `errors` tells how many
// were errors.
std::vector<StudyParticipant> ReadStudyTable(const QString& folder, FILE* stream, int* errors) {
    // Both steps below add to this one list, so problems within the table and disagreements with
    // past runs are printed together and counted in one total.
    Findings findings;
    const QString table = QDir(folder).filePath(QLatin1String(StudyFolder::kDesign));
    std::vector<StudyParticipant> participants = ReadParticipants(table, findings);
    // Needs the participants just read, so it comes after ReadParticipants, and before the loop,
    // or its findings would be neither printed nor counted.
    CheckTableAgainstRuns(folder, table, participants, findings);
    for (const Finding& finding : findings.all()) {
        Print(stream, finding.Text());
    }
    *errors = findings.errors();
    // The list is returned even when there are errors, and the count is set afresh rather than
    // added to. A caller that must not act on a faulty table has to look at the count itself, as
    // ExportWeb and Import do.
    return participants;
}

// Gathers from four sources: the table with its runs, the recruitment ids, the conditions and, for
// a study exported to the web, the wheel input. Only the first can raise the error count that
// decides the exit status. It is not purely a reader, since it clears what stopped imports left in
// the study folder.
int Check(int argc, char* argv[]) {
    CommandParser command(
        "study check",
        QStringLiteral("Reads DIR/participants.csv and reports every problem as "
                       "participants.csv:LINE: error: ...: a yoked participant without an "
                       "active partner listed before them, repeated ids, numbers out of range "
                       "or with a decimal comma, unknown conditions; and every row that now "
                       "disagrees with what its participant ran (their data/ID/session.json), "
                       "every participant who ran without a row, every script, log or replay "
                       "that is not the one its run record holds, every session folder "
                       "data/ID/session-N/ past the design's sessions (study.json); a warning "
                       "for each simulated participant in DIR/data, for a recruitment id under "
                       "two participants and for a web trial without any wheel input. What an "
                       "import stopped before its end left (a folder it was building in "
                       "DIR/data) is cleared first, a line each. Exit status 0: no errors; 1: "
                       "errors; 2: a bad command line."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    // Exactly one positional argument is accepted. A value here means the verb ends at once with
    // that status, before the study folder is touched.
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    const QString folder = command.Arguments().first();
    const QString table = QDir(folder).filePath(QLatin1String(StudyFolder::kDesign));
    // What an import stopped before its end left is cleared first, so that it is not read.
    for (const QString& line : ClearStoppedImports(folder)) {
        Print(stdout, QStringLiteral("note: %1").arg(line));
    }
    int errors = 0;
    // The findings are this verb's result, so they go to stdout; Status sends the same findings to
    // stderr to keep its listing apart.
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stdout, &errors);
    QString recruitmentProblem;
    const auto ids = RecordedRecruitmentIds(folder, &recruitmentProblem);
    // A list of its own, because ReadStudyTable has already printed and counted its findings. Only
    // warnings are added to it, so the exit status does not depend on it.
    Findings recruitment;
    // A problem with the recruitment record is told as a warning and does not end the check: the
    // ids that were returned are still compared below.
    if (!recruitmentProblem.isEmpty()) {
        recruitment.Warning(RecruitmentPath(folder), 0, recruitmentProblem);
    }
    for (const SharedRecruitmentId& shared : SharedRecruitmentIds(ids)) {
        recruitment.Warning(RecruitmentPath(folder), 0, SharedRecruitmentIdText(shared));
    }
    for (const Finding& finding : recruitment.all()) {
        Print(stdout, finding.Text());
    }
    // Indexed by the numeric value of the condition, which must stay within 0 to 2 in the order
    // active, yoked, random that the summary prints. A further condition needs a larger array and
    // another place in the summary.
    int counts[3] = {};
    for (const StudyParticipant& p : participants) {
        ++counts[static_cast<int>(p.condition)];
    }
    // The web settings file in the study folder is what marks a study as exported; without it the
    // wheel rule and the wheel warnings are left out.
    if (QFileInfo(QDir(folder).filePath(QLatin1String(StudyFolder::kWebSettings))).isFile()) {
        // The study runs in browsers too: how their wheels are read.
        Print(stdout,
              QStringLiteral("note: the study is exported to the web: %1").arg(WebWheelRule()));
        // These warnings are printed directly and leave the error count as it was.
        for (const QString& warning : WebTrialsWithoutWheel(command.Arguments().first())) {
            Print(stdout, warning);
        }
    }
    // The summary goes to stderr, so that redirected stdout holds the findings and notes alone.
    // With two active, two yoked and one random participant and no errors it ends "0 error(s); 2
    // active, 2 yoked, 1 random".
    Print(stderr, QStringLiteral("%1: %2 error(s); %3 active, %4 yoked, %5 random")
                      .arg(table, QString::number(errors), QString::number(counts[0]),
                           QString::number(counts[1]), QString::number(counts[2])));
    return errors > 0 ? kExitFindings : 0;
}

// Goes on to list the participants even when the table has errors, and lets the exit status tell
// of them. Unlike Check, it does not clear what a stopped import left.
int Status(int argc, char* argv[]) {
    CommandParser command(
        "study status",
        QStringLiteral("Lists every participant of the study in DIR, with the condition and "
                       "partner they ran with, and where they stand: done (every trial's log "
                       "ends with \"end\"), running now (a program holds their run lock), "
                       "incomplete (a log missing or without \"end\"), not yet run, or "
                       "waiting for a partner (yoked, and the partner not done or their logs "
                       "not as recorded: why is said); then who may run next. Exit status 1 "
                       "while study check finds an error."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    const QString folder = command.Arguments().first();
    int errors = 0;
    // What each participant ran decides their line; the table's problems are told, not obeyed.
    const std::vector<StudyParticipant> participants =
        ParticipantsAsRun(folder, ReadStudyTable(folder, stderr, &errors));
    // With nobody to list, the status is that of a finding even if the error count is 0, so a
    // script cannot take an empty study for one in order.
    if (participants.empty()) {
        return kExitFindings;
    }
    // The lines are also told whether the table has errors, which the participants as run no
    // longer show by themselves.
    for (const QString& line : StudyStatusLines(folder, participants, errors > 0)) {
        Print(stdout, line);
    }
    return errors > 0 ? kExitFindings : 0;
}

// Set by Ctrl+C or SIGTERM while study simulate repeats a study.

}  // namespace bl::commands::study
