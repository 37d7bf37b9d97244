#include "core/study/StudySession.h"

#include "core/common/FileAccess.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace bl {

SessionReady PrepareSession(const QString& studyFolder,
                            const std::vector<StudyParticipant>& participants, const QString& id,
                            int session, bool rerun, const QString& experimenter,
                            ParticipantRunLock& lock) {
    SessionReady ready;
    if (QString why = WhyNotRun(studyFolder, participants, id, rerun, session); !why.isEmpty()) {
        ready.problem = why;
        return ready;
    }
    if (QString why = ClaimParticipant(studyFolder, id, rerun, session); !why.isEmpty()) {
        ready.problem = why;
        return ready;
    }
    // Taken before any file of theirs is kept aside or written: a second program (here or on
    // another PC of a shared folder) changes nothing.
    if (QString why = lock.Take(studyFolder, id); !why.isEmpty()) {
        ready.problem = why;
        return ready;
    }
    const auto found = std::find_if(participants.begin(), participants.end(),
                                    [&](const StudyParticipant& q) { return q.id == id; });
    ready.participant = &*found;  // WhyNotRun found them in the table
    const StudyParticipant& p = *ready.participant;
    ready.home = SessionFolder(studyFolder, id, session);
    const ParticipantPlan plan = PlanParticipant(studyFolder, p, participants, session);
    if (!plan.problem.isEmpty()) {
        QDir().rmdir(ready.home);  // only when empty: nothing of theirs is there
        ready.problem = plan.problem;
        return ready;
    }
    if (const QString problem = WriteSessionFiles(studyFolder, p, plan, session, &ready.keptAside);
        !problem.isEmpty()) {
        ready.problem = QStringLiteral("error: %1").arg(problem);
        return ready;
    }
    // Who ran and how; the run record (ID.run.json, written by the run) holds the rest.
    ready.record = NewSession(studyFolder, p, plan, session);
    ready.record.experimenter = experimenter;
    ready.sessionPath = SessionPath(studyFolder, id, session);
    QString sessionAside;
    if (const QString problem = WriteKeepingEarlier(
            ready.sessionPath, SessionJson(ready.record, nullptr), &sessionAside);
        !problem.isEmpty()) {
        ready.problem = QStringLiteral("error: %1").arg(problem);
        return ready;
    }
    if (!sessionAside.isEmpty()) {
        ready.keptAside
            << QStringLiteral("session.json as %1").arg(QFileInfo(sessionAside).fileName());
    }
    return ready;
}

QString RecordSessionRun(const SessionReady& ready, const RunRecord& run) {
    if (const QString problem = WriteWholeFile(ready.sessionPath, SessionJson(ready.record, &run));
        !problem.isEmpty()) {
        return QStringLiteral("%1: error: %2").arg(ready.sessionPath, problem);
    }
    return {};
}

}  // namespace bl
