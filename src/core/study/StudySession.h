#pragma once

#include "core/experiment/RunRecord.h"
#include "core/study/ParticipantRecords.h"
#include "core/study/RunLocks.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyRun.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// A participant's session made ready to run, as study run makes it: every check passed
// (WhyNotRun), the participant claimed for this program and their run lock taken, their
// script and replay scripts written into the session's folder, session.json written, and what
// an earlier run left kept aside (a rerun keeps what the earlier run read and recorded, as it
// keeps their logs).
struct SessionReady {
    const StudyParticipant* participant = nullptr;  // their row of the table
    QString home;                                   // the session's folder: the run's folder
    StudySession record;                            // session.json's content
    QString sessionPath;                            // data/ID[/session-N]/session.json
    QStringList keptAside;  // "session.json as session.json.1", each file kept aside
    // Why the session does not run, as study run says it after "boundary-lab study run: "
    // ("error: " first where a file could not be written); empty when it is ready.
    QString problem;
};

// Makes session `session` of participant `id` ready, taking `lock` (held by the caller until
// the program ends) before any file of theirs is kept aside or written.
SessionReady PrepareSession(const QString& studyFolder,
                            const std::vector<StudyParticipant>& participants, const QString& id,
                            int session, bool rerun, const QString& experimenter,
                            ParticipantRunLock& lock);

// Writes session.json again with what the run record says of the run so far; empty when
// written, else "PATH: error: ...".
QString RecordSessionRun(const SessionReady& ready, const RunRecord& run);

}  // namespace bl
