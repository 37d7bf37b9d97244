#pragma once

#include "core/common/Findings.h"
#include "core/experiment/RunRecord.h"
#include "core/study/StudyDesign.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bl {

// What a participant's folder DIR/data/ID/ records of their run, and what decides it: their
// own records, never the current participants.csv, which may have been edited since.
//
// session.json says who ran the session and how: the participant's row of participants.csv
// as it was run (condition, partner, trials, settings, seed), the session, the experimenter,
// the script with its SHA-256, the run record, the program's version, the host, the start,
// whether it was simulated, for a yoked participant each partner log watched with its SHA-256,
// and, kept up to date as the run goes, its end, status, exit status and the trial screen.
// Files are named relative to the participant's folder, so that a copied study still reads.

struct StudySession {
    StudyParticipant row;  // as it was run
    int session = 1;
    QString experimenter;
    QString study;   // the study folder, absolute (written relative: "../..")
    QString script;  // the participant's script, absolute (written relative)
    QString scriptSha256;
    QString runRecord;  // absolute (written relative)
    QString version;
    QString host;
    QString started;
    bool simulated = false;
    QString learner;  // a simulation's
    struct PartnerLog {
        int trial = 0;
        QString log;  // absolute (written relative)
        QString sha256;
    };
    std::vector<PartnerLog> partnerLogs;  // yoked: the logs their replays were made from
    // Passive: for each trial's replay, the command that makes it again (from the folder).
    std::vector<QStringList> replayCommands;
    // A session run in a browser (study import): what the page measured and where it came
    // from. The recruitment id is the page's, read from its data; it goes to DIR/recruitment.csv
    // alone (session.json of older imports holds it, and is still read).
    struct Web {
        bool ran = false;
        QString studyId;
        QString exportId;
        QString recruitmentId;
        QString dataFile;     // the file imported, its name
        QString pageStarted;  // the page's own text (ISO 8601, UTC)
        QString imported;     // when study import wrote the session (RunRecord::Now's form)
        QString browser;
        int screenWidth = 0;
        int screenHeight = 0;
        int windowWidth = 0;
        int windowHeight = 0;
        double devicePixelRatio = 0.0;
        double frameRate = 0.0;
        // What jsPsych's interaction data recorded while the page ran: the page left (blur) and
        // come back to (focus), full screen entered and left, each with its time (ms from the
        // timeline's start) and the trial it fell in. `interactionsKept`: the data held them
        // (pages before kept none).
        struct Interaction {
            QString event;  // blur, focus, fullscreenenter, fullscreenexit
            qint64 timeMs = 0;
            int trialIndex = 0;  // jsPsych's trial_index
            QString trialType;   // of that trial: boundary-trial, wheel-practice, ...
        };
        std::vector<Interaction> interactions;
        bool interactionsKept = false;
        // The page's own trials besides the boundary trials (the researcher's consent and
        // questionnaires, the practice, the browser check), as the page gave them: a file of
        // the participant's folder, named relative to it; empty where there were none.
        QString pageTrials;
    } web;
};
QByteArray SessionJson(const StudySession& session, const RunRecord* record);
// A file of the study as messages and tables name it: relative to the study folder
// ("data/P001/P001-trial1.txt").
QString InStudy(const QString& studyFolder, const QString& path);
QString SessionPath(const QString& studyFolder, const QString& id, int session = 1);

// What a participant's folder says was run, with every reason their records cannot be
// trusted (a script or log that changed after the run, a partner's log that is not the one
// watched), each naming the file.
struct ParticipantRun {
    bool sessionFound = false;  // a session.json is there (folders of older versions may lack it)
    bool rowKnown = false;      // the session names the whole row (else condition and partner only)
    StudySession session;
    std::vector<QString> problems;
};
// Without `verify` only session.json is read (no file is hashed and `problems` stays empty).
// The logs are hashed from `snapshots` when given, so that what is checked is what is read.
ParticipantRun ReadParticipantRun(const QString& studyFolder, const QString& id, bool verify,
                                  int session = 1, FileSnapshots* snapshots = nullptr);

// Every participant folder of DIR/data (those with a session or a run record), in the order
// of their ids (numbers in them compared as numbers: P2 before P10).
std::vector<QString> RecordedParticipants(const QString& studyFolder);
// The sessions a participant's folder holds (1, and N for each session-N/ with a record).
std::vector<int> RecordedSessions(const QString& studyFolder, const QString& id);

// The participants as they ran, where they have: each row of the table with the condition
// and partner (and, where recorded, the rest of the row) of their session, then every
// participant who ran but has no row (line 0), in the order of their ids.
std::vector<StudyParticipant> ParticipantsAsRun(const QString& studyFolder,
                                                const std::vector<StudyParticipant>& table);

// The table against what was run: an error for every done or begun participant whose row in
// participants.csv now disagrees with what they ran (naming the row and the field), one whose
// row is gone (naming their folder), and every record that cannot be trusted; a warning for
// each simulated participant in DIR/data. `table` is the table as read.
void CheckTableAgainstRuns(const QString& studyFolder, const QString& tablePath,
                           const std::vector<StudyParticipant>& table, Findings& findings);

}  // namespace bl
