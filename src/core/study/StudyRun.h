#pragma once

#include "core/experiment/RunRecord.h"
#include "core/experiment/TrialParameters.h"
#include "core/pilot/Participant.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/RunLocks.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace bl {

class FileSnapshots;

// What a participant's run needs: their experiment script (the ordinary format, so that check,
// simulate and report work on it) and the replay scripts beside it. An active participant
// runs `trials` active trials on their settings; a yoked one a passive trial replaying each of
// their partner's trial logs (made into replay scripts, as make-replay does); a random one a
// passive trial on a random replay of their settings (make-replay --random, seeded with their
// seed and the trial's number). A yoked participant's partner logs are taken only as their run
// left them: each a regular file in DIR/data (no symbolic link, none leading out), ended, with
// the SHA-256 the partner's run record holds. `problem` says why it cannot be made yet (a
// partner's log missing, unfinished or not the one recorded), naming the file.
struct ParticipantPlan {
    QByteArray script;
    std::vector<TrialParameters> trials;                  // the script's trials
    std::vector<std::pair<QString, QByteArray>> replays;  // path in the folder, content
    std::vector<StudySession::PartnerLog> partnerLogs;    // yoked: the logs replayed
    // For each replay, the command that makes it again, run in the participant's folder
    // ("boundary-lab make-replay ... ID-trial1-replay.txt").
    std::vector<QStringList> rebuild;
    QString problem;
};
// A yoked participant's session N watches their partner's session N.
ParticipantPlan PlanParticipant(const QString& studyFolder, const StudyParticipant& participant,
                                const std::vector<StudyParticipant>& all, int session = 1);

// Writes what a planned session needs into its folder: each replay and the script, a file
// that is there and would change kept aside first as NAME.1 (.2, ...), as a rerun keeps its
// logs. `keptAside` gets "NAME as NAME.1" for each. Empty when all is written, else why not,
// naming the file.
QString WriteSessionFiles(const QString& studyFolder, const StudyParticipant& participant,
                          const ParticipantPlan& plan, int session, QStringList* keptAside);
// Writes `content` to `path` whole, keeping a different earlier file aside first (as
// WriteSessionFiles does); empty when written, else why not, naming the file.
QString WriteKeepingEarlier(const QString& path, const QByteArray& content, QString* keptAs);

// The session record of a planned session whose files WriteSessionFiles has written: the row
// as run, the script and its SHA-256, the run record's path, the partner logs and the replay
// commands, the program's version, the host and now.
StudySession NewSession(const QString& studyFolder, const StudyParticipant& participant,
                        const ParticipantPlan& plan, int session);

// Where a participant stands.
enum class ParticipantState {
    NotRun,      // no folder yet
    Waiting,     // yoked, and their partner is not done
    Incomplete,  // a folder, but a trial log is missing or has no "end"
    Done,        // every trial's log ends with "end"
    Running,     // a program holds their run lock now (ParticipantRunLock)
};
const char* ParticipantStateName(ParticipantState state);  // "not yet run", ...
// The trials counted are those the participant ran (their session.json), else the table's.
// A yoked participant whose partner is done but whose partner's logs are not as recorded is
// waiting too (WaitingReason says why).
ParticipantState StateOf(const QString& studyFolder, const StudyParticipant& participant,
                         const std::vector<StudyParticipant>& all);
// Where one session of a participant stands: not begun, incomplete or done (its trials are
// those the session ran, else the table's).
// Its logs are read from `snapshots` when given.
ParticipantState SessionStateOf(const QString& studyFolder, const StudyParticipant& participant,
                                int session, FileSnapshots* snapshots = nullptr);
// Why a waiting participant waits, naming the partner or their file; empty for any other.
QString WaitingReason(const QString& studyFolder, const StudyParticipant& participant,
                      const std::vector<StudyParticipant>& all);

// The first participant in the table who may run session `session` now (WhyNotRun says
// nothing against it: for session 1 not run yet, and for a yoked one their partner done);
// empty when none may.
QString NextToRun(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                  int session = 1);

// Why session `session` is not one of the study's design (study.json's sessions), naming its
// count; empty when it is.
QString SessionPastDesign(const QString& studyFolder, int session);

// What study status prints: a header, a line a participant (as they ran: id, condition,
// partner, state with why a participant waits or who runs them now, each session where
// there are several), and the counts with who may run next: the first who may run session 1,
// else the first who may run a later one, "P002 (session 2)" (nobody while the table has
// errors).
QStringList StudyStatusLines(const QString& studyFolder,
                             const std::vector<StudyParticipant>& participants,
                             bool tableHasErrors);

// Why `id` may not run now, or empty when they may: not in the table; running now on this or
// another PC; done or begun already (only with `rerun`, and then their earlier logs are kept
// aside as any rerun's are); yoked and their partner not done, or their partner's logs not as
// recorded.
// Session N > 1 may run once session N - 1 is done, without --rerun and moving nothing; a
// session past the design's (SessionPastDesign) never runs.
QString WhyNotRun(const QString& studyFolder, const std::vector<StudyParticipant>& all,
                  const QString& id, bool rerun, int session = 1);

// Takes the participant for this program: makes their folder, which fails when it is there
// already, so that two lab PCs on one shared study folder never take the same participant.
// With `rerun` an existing folder is taken as it is. Empty when taken, else why not.
// Session N > 1 is claimed by making its own folder the same way.
QString ClaimParticipant(const QString& studyFolder, const QString& id, bool rerun,
                         int session = 1);

// Copies the files of a participant's folder in one study folder into another, each of their
// sessions (the files only, each written whole); empty when done, else why not, naming the
// file.
QString CopyParticipant(const QString& fromStudy, const QString& toStudy, const QString& id);

}  // namespace bl
